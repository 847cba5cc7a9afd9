"""BitGenerator's description, state and errors."""
import copy
import os
import pickle
import subprocess
import sys
import threading

import numpy as np
import pytest

import lumashuf
from conftest import HARDWARE, REPEATING


def test_what_a_generator_says_of_itself(lumahost):
    bg = lumashuf.BitGenerator("mt2002", seed=5489)
    assert (bg.method, bg.seed, bg.key, bg.counter) == ("MT32", 5489, 0, 0)
    shown = lumahost("--set", "OSENV.ZOV_RNG_METHOD=MT32", "--option", "rngseed=5489",
                     "randperm", "--show-vars", "1")
    assert shown[shown.index("SYSRANEND=") + 1] == str(bg.end_value)
    assert bg.info.name == "MT32" and "Mersenne" in bg.description
    assert repr(bg) == "lumashuf.BitGenerator('MT32', seed=5489, key=0, counter=0)"


def test_an_automatic_seed_repeats():
    bg = lumashuf.BitGenerator("FRY4X64")
    assert bg.seed != 0
    again = lumashuf.BitGenerator("FRY4X64", seed=bg.seed)
    assert bg.next64(5).tolist() == again.next64(5).tolist()


def test_keys_and_counters_select_other_sequences():
    first = lumashuf.BitGenerator("FRY4X64", seed=42).next64(4).tolist()
    assert lumashuf.BitGenerator("FRY4X64", seed=42, key=7).next64(4).tolist() != first
    assert lumashuf.BitGenerator("FRY4X64", seed=42, counter=1).next64(4).tolist() != first


def _names_lumahost_lists():
    """(name, method) for every line of lumahost's listing of the registry."""
    program = os.environ.get("LUMAHOST")
    if not program or not os.access(program, os.X_OK):
        pytest.skip("LUMAHOST names no program")
    done = subprocess.run([program, "methods"], capture_output=True, text=True, check=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    table = done.stdout.split("\n\n")[0].splitlines()[1:]  # the notes follow a blank line
    return [tuple(line.split()[:2]) for line in table]


def test_methods_lists_every_method_once():
    listed = lumashuf.methods()
    names = [m.name for m in listed]
    assert len(names) == len(set(names)) > 0
    assert [(name, m.name) for m in listed for name in [m.name, *m.aliases]] == \
        _names_lumahost_lists()
    assert "MT2002" in next(m for m in listed if m.name == "MT32").aliases
    assert all(m.deterministic for m in listed if m.name != "RDRAND")


def test_find_method_and_the_default():
    for m in lumashuf.methods():
        for name in [m.name, *m.aliases, m.name.lower()]:
            assert lumashuf.find_method(name).name == m.name
    assert lumashuf.find_method("NOSUCH") is None
    assert lumashuf.find_method("MT32\0X") is None
    default = lumashuf.find_method(lumashuf.default_method())
    assert default.name == lumashuf.default_method()
    assert isinstance(default.children, lumashuf.ChildrenBy)


@pytest.mark.parametrize("method", REPEATING)
def test_state_round_trips(method):
    bg = lumashuf.BitGenerator(method, seed=77, key=3 if method.startswith("SUBKEY") else 0)
    bg.next32(1001)  # somewhere inside a block or a regeneration
    state = bg.state
    drawn = bg.next64(700).tolist()
    bg.state = state
    assert bg.next64(700).tolist() == drawn
    other = lumashuf.BitGenerator(method, seed=78)
    other.state = state
    assert (other.seed, other.end_value) == (bg.seed, bg.end_value)
    other.state = state
    assert other.next64(700).tolist() == drawn


def test_a_generator_follows_its_state():
    bg = lumashuf.BitGenerator("MT32", seed=1)
    rng = np.random.Generator(bg)
    state = bg.state
    drawn = rng.normal(size=10).tolist()
    bg.state = state
    assert rng.normal(size=10).tolist() == drawn


def _copies():
    """Every way a generator is made again elsewhere: copies, pickles, and a
    numpy Generator's pickle."""
    return {"copy": copy.copy, "deepcopy": copy.deepcopy,
            "pickle": lambda bg: pickle.loads(pickle.dumps(bg)),
            "numpy Generator": lambda bg: pickle.loads(pickle.dumps(
                np.random.Generator(bg))).bit_generator}


@pytest.mark.parametrize("how", list(_copies()))
def test_a_copy_never_hands_out_a_child_given_before_it_was_made(how):
    again = _copies()[how]
    for method in ["FRY4X64", "XOR1024"]:
        parent = lumashuf.BitGenerator(method, seed=5)
        given = [tuple(c.next64(4).tolist()) for c in parent.spawn(3)]
        twin = again(parent)
        assert (twin.children_given, twin.child_number) == (3, 0)
        assert twin.state == parent.state
        later = [tuple(c.next64(4).tolist()) for c in twin.spawn(2)]
        assert later == [tuple(c.next64(4).tolist()) for c in parent.spawn(2)]
        assert not set(later) & set(given), method
        child = again(parent.spawn(1)[0])
        assert child.child_number == 6
        with pytest.raises(ValueError, match="does not spawn"):
            child.spawn(1)


def test_children_given_before_a_copy_are_never_given_again():
    """Sequences of spawns, copies and pickles from one parent: what each
    copy spawns was never handed out before the copy was made."""
    ways = list(_copies().values())
    parent = lumashuf.BitGenerator("FRY4X64", seed=11, key=2)
    handed_out = set()
    for step in range(12):
        before = set(handed_out)
        twin = ways[step % len(ways)](parent)
        for bg in (twin, parent):
            handed_out |= {c.counter for c in bg.spawn(1 + step % 3)}
        assert not {c.counter for c in twin.spawn(1)} & before
        parent = twin if step % 2 else parent
    assert len(handed_out) > 12


def test_pickle_and_copy_go_on_from_where_the_stream_stands():
    bg = lumashuf.BitGenerator("XORGENS", seed=5)
    bg.next64(3)
    for twin in (pickle.loads(pickle.dumps(bg)), copy.deepcopy(bg)):
        assert twin.next64(5).tolist() == copy.deepcopy(bg).next64(5).tolist()
    assert pickle.loads(pickle.dumps(bg)).next64(5).tolist() == bg.next64(5).tolist()


def test_a_generator_on_one_pickles_with_it():
    rng = np.random.Generator(lumashuf.BitGenerator("PCG64I", seed=4))
    rng.random(3)
    twin = pickle.loads(pickle.dumps(rng))
    assert twin.normal(size=5).tolist() == rng.normal(size=5).tolist()


def bad_states():
    good = lumashuf.BitGenerator("MT32", seed=1).state
    saved = good["saved"]
    edited = dict(good, saved=saved[:40] + bytes([saved[40] ^ 1]) + saved[41:])
    other = lumashuf.BitGenerator("MT64", seed=1).state
    return [
        ("a list", [1, 2], TypeError, "dict"),
        ("numpy's", np.random.PCG64(1).state, ValueError, "not a state"),
        ("another method's", other, ValueError, "MT64"),
        ("another method's, named as this one", dict(other, method="MT32"), ValueError,
         "MT64 cannot be put into a stream of MT32"),
        ("edited", edited, ValueError, "not a stream save"),
        ("short", dict(good, saved=saved[:-4]), ValueError, "not a stream save"),
        ("without its stream", {k: v for k, v in good.items() if k != "saved"}, ValueError,
         "incomplete"),
        ("of an earlier form", {k: v for k, v in good.items() if k != "saved"} | {
            "state": b"\0" * 2500, "digest": "0" * 32}, ValueError, "incomplete"),
        ("another seed's", dict(good, seed=2), ValueError, "seed are not its saved stream's"),
        ("with fewer children", dict(good, children_given=0, child_number=1), ValueError,
         "child_number are not"),
    ]


@pytest.mark.parametrize("name,state,error,text", bad_states(), ids=[s[0] for s in bad_states()])
def test_a_state_not_given_by_the_method_is_refused(name, state, error, text):
    bg = lumashuf.BitGenerator("MT32", seed=9)
    with pytest.raises(error, match=text):
        bg.state = state
    assert bg.next64(3).tolist() == lumashuf.BitGenerator("MT32", seed=9).next64(3).tolist()
    assert bg.seed == 9


def native_state_address(bg):
    """The state pointer of the bitgen_t record the capsule holds."""
    import ctypes
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype = ctypes.c_void_p
    get.argtypes = [ctypes.py_object, ctypes.c_char_p]
    return ctypes.c_void_p.from_address(get(bg.capsule, b"BitGenerator")).value


# A saved stream whose working state its method is stuck in (zeroed here
# through the native state, as a caller that drives it could) is refused as
# a state, as the C++ package's load and restore refuse it, and the
# generator keeps its stream.
@pytest.mark.parametrize("method,start,end", [("XOR1024", 0, 128), ("MH3", 0, 8),
                                              ("MT64", 0, 2496), ("PCG32I", 4, 8),
                                              ("PCG64I", 8, 16), ("XORGENS", 0, 512)])
def test_a_state_the_method_is_stuck_in_is_refused(method, start, end):
    import ctypes
    stuck = lumashuf.BitGenerator(method, seed=5)
    ctypes.memset(native_state_address(stuck) + start, 0, end - start)
    state = stuck.state
    bg = lumashuf.BitGenerator(method, seed=9)
    with pytest.raises(lumashuf.Error, match="cannot draw from") as refused:
        bg.state = state
    assert refused.value.status == 0x8C7FE830
    assert bg.next64(3).tolist() == lumashuf.BitGenerator(method, seed=9).next64(3).tolist()


def test_an_unknown_method_is_refused_in_the_librarys_words(capfd):
    with pytest.raises(lumashuf.Error) as raised:
        lumashuf.BitGenerator("NOSUCH", seed=1)
    assert raised.value.status == 0x8C7FE80B
    assert "'NOSUCH' is not a method name; the methods are MT1998, MT32, " in str(raised.value)
    with pytest.raises(lumashuf.Error, match="'MT23' is not a method name; did you mean 'MT32'"):
        lumashuf.BitGenerator("MT23")
    # A name with a NUL inside is no name cut at the NUL.
    with pytest.raises(lumashuf.Error, match="followed by a NUL character"):
        lumashuf.BitGenerator("MT32\x00garbage", seed=1)
    # Nothing speaks of a method installed instead.
    assert "instead" not in capfd.readouterr().err


@pytest.mark.parametrize("arguments,error,text", [
    (("PCG32I",), {"seed": 1, "key": 5000},
     "the key 5000 is above the limit 1023 of a stream of PCG32I, which packs key and counter"),
    (("PCG32I",), {"seed": 1, "key": 2**31},
     "the key 2147483648 is above the limit 1023 of a stream of PCG32I"),
    (("XOR64",), {"seed": 1, "key": 5}, "XOR64 takes no key; the methods that take keys are"),
    (("MT32",), {"seed": 2**32}, "the seed 4294967296 is above 4294967295, the largest seed of MT32"),
    (("MT32",), {"seed": -2**31 - 1}, "the seed 18446744071562067967 is above 4294967295"),
    (("MT32",), {"seed": -2**63 - 1}, "nor a negative one from -2"),
    (("MT32",), {"seed": 2**64}, "64-bit unsigned"),
    (("FRY2X32",), {"seed": 1, "counter": 2**40},
     "FRY2X32 takes counters below 2\\^32 \\(4294967296\\), not 1099511627776"),
])
def test_seeds_keys_and_counters_the_method_refuses(arguments, error, text):
    with pytest.raises(ValueError, match=text):
        lumashuf.BitGenerator(*arguments, **error)


@pytest.mark.parametrize("method,seed", [("MT32", 3000000000), ("MTHYBRID", 2**31),
                                         ("RANUNI", 4294967291), ("PCG32I", 2**32 - 1),
                                         ("MT64", -5), ("FRY4X64", -7)])
def test_a_published_sysrandom_replays_as_printed(method, seed, lumahost):
    """The routines publish a 32-bit method's seeds from 2**31 on as
    negative numbers: the number printed gives the routines' order again."""
    shown = lumahost("--set", f"OSENV.ZOV_RNG_METHOD={method}", "randperm", "--seed", seed,
                     "--show-vars", "--seq", 40)
    published = int(shown[shown.index("SYSRANDOM=") + 1])
    assert published < 0
    values = list(range(1, 41))
    bg = lumashuf.BitGenerator(method, seed=published)
    lumashuf.randperm(values, bg)
    assert values == [int(w) for w in shown[:40]]
    assert bg.end_value == int(shown[shown.index("SYSRANEND=") + 1])
    assert bg.seed == published % 2**(64 if bg.info.seed_bits > 32 else 32)


def test_arguments_of_the_wrong_type():
    with pytest.raises(TypeError):
        lumashuf.BitGenerator(5)
    with pytest.raises(TypeError):
        lumashuf.BitGenerator("MT32", seed=1.5)


def test_a_processor_without_the_instruction(tmp_path):
    """RDRAND hidden from the library: UnavailableError, a RuntimeError."""
    script = ("import lumashuf\n"
              "try:\n    lumashuf.BitGenerator('RDRAND')\n"
              "except RuntimeError as e:\n"
              "    assert isinstance(e, lumashuf.UnavailableError), type(e)\n"
              "    print(hex(e.status), e)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          cwd=tmp_path, env=dict(os.environ, LUMASHUF_HIDE_FEATURES="rdrand"),
                          timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("0x8c7fe80c ")


def test_the_hardware_method_where_the_processor_has_it():
    if not HARDWARE.available:
        pytest.skip("no RDRAND here")
    bg = lumashuf.BitGenerator(HARDWARE.name)
    assert len(set(bg.next64(100).tolist())) == 100
    with pytest.raises(lumashuf.Error):
        lumashuf.BitGenerator(HARDWARE.name, seed=7)


def test_threads_sharing_a_generator_take_turns():
    bg = lumashuf.BitGenerator("MT64", seed=3)
    expected = sorted(lumashuf.BitGenerator("MT64", seed=3).next64(8 * 50_000).tolist())
    drawn = []

    def draw():
        for _ in range(50):
            drawn.extend(bg.next64(1000).tolist())

    threads = [threading.Thread(target=draw) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(drawn) == expected


def test_the_whole_stream_saves_and_restores_with_its_children():
    """The library's own serialisation, which pickling builds on: the stream
    goes on where it stood, with the count of children it gave and the mark
    of a child."""
    from lumashuf import _lumashuf
    s = _lumashuf.Stream("FRY4X64", 5, 3, 10)
    s.next64(7)
    assert [c.counter for c in s.spawn(2)] == [11, 12]
    again = _lumashuf.Stream.restore(s.save())
    assert again.children_given == 2 and again.child_number == 0
    assert again.next64(5).tolist() == s.next64(5).tolist()
    assert [c.counter for c in again.spawn(1)] == [13]
    child = _lumashuf.Stream.restore(s.spawn(1)[0].save())
    assert child.child_number == 3
    with pytest.raises(ValueError, match="does not spawn"):
        child.spawn(1)
    changed = bytearray(s.save())
    changed[-20] ^= 1
    with pytest.raises(ValueError, match="not a stream save"):
        _lumashuf.Stream.restore(bytes(changed))
