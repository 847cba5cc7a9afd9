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
    edited = dict(good, state=bytes([good["state"][0] ^ 1]) + good["state"][1:])
    return [
        ("a list", [1, 2], TypeError, "dict"),
        ("numpy's", np.random.PCG64(1).state, ValueError, "not a state"),
        ("another method's", lumashuf.BitGenerator("MT64", seed=1).state, ValueError, "MT64"),
        ("edited", edited, ValueError, "no stream of it gave"),
        ("short", dict(good, state=good["state"][:-4]), ValueError, "no stream of it gave"),
        ("without its bytes", {k: v for k, v in good.items() if k != "state"}, ValueError,
         "incomplete"),
        ("another seed's", dict(good, seed=2), ValueError, "no stream of it gave"),
    ]


@pytest.mark.parametrize("name,state,error,text", bad_states(), ids=[s[0] for s in bad_states()])
def test_a_state_not_given_by_the_method_is_refused(name, state, error, text):
    bg = lumashuf.BitGenerator("MT32", seed=9)
    with pytest.raises(error, match=text):
        bg.state = state
    assert bg.next64(3).tolist() == lumashuf.BitGenerator("MT32", seed=9).next64(3).tolist()
    assert bg.seed == 9


def test_an_unknown_method_is_the_librarys_error():
    with pytest.raises(ValueError, match="method is not known") as raised:
        lumashuf.BitGenerator("NOSUCH", seed=1)
    assert isinstance(raised.value, lumashuf.Error) and raised.value.status == 0x8C7FE80B


@pytest.mark.parametrize("arguments,error,text", [
    (("PCG32I",), {"seed": 1, "key": 1024}, "key is invalid or too large"),
    (("XOR64",), {"seed": 1, "key": 5}, ""),
    (("MT32",), {"seed": 2**32}, "above"),
    (("MT32",), {"seed": -1}, "64-bit unsigned"),
    (("MT32",), {"seed": 2**64}, "64-bit unsigned"),
    (("FRY2X32",), {"seed": 1, "counter": 2**40}, "counter"),
])
def test_seeds_keys_and_counters_the_method_refuses(arguments, error, text):
    with pytest.raises(ValueError, match=text):
        lumashuf.BitGenerator(*arguments, **error)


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
