"""advance(n) leaves the stream where n native words of draws would, and
where lumahost draw --skip n starts."""
import pytest

import lumashuf
from conftest import HARDWARE, REPEATING

NATIVE32 = 0x800  # the method's words are 32 bits wide


def native_draw(bg):
    return bg.next32 if bg.info.flags & NATIVE32 else bg.next64


def made(method, seed=31):
    return lumashuf.BitGenerator(method, seed=seed, key=3 * method.startswith("SUBKEY"))


@pytest.mark.parametrize("method", REPEATING)
def test_advance_then_draws_is_as_many_draws(method):
    for n in (0, 1, 311, 624, 5000):
        drawn = native_draw(made(method))(n + 20).tolist()[n:]
        jumped = made(method).advance(n)
        assert native_draw(jumped)(20).tolist() == drawn, n


@pytest.mark.parametrize("method,n", [("MT32", 10**12), ("MTHYBRID", 2**63 + 5),
                                      ("MT64", 10**15), ("FRY4X64", 2**64 - 1),
                                      ("PCG64I", 12345678901234), ("XOR1024", 10**18),
                                      ("XORGENS", 10**13), ("RANUNI", 10**11),
                                      ("XOR128", 10**5), ("MH3", 10**5)])
def test_far_jumps_are_lumahosts_skip(method, n, lumahost):
    slot = "next32" if made(method).info.flags & NATIVE32 else "next64"
    words = lumahost("draw", "--method", method, "--seed", 31, "--skip", n, "--slot", slot,
                     "--count", 5)
    bg = made(method).advance(n)
    assert getattr(bg, slot)(5).tolist() == [int(w) for w in words]


def test_jumps_add_up():
    a = made("MT64").advance(10**14).advance(10**14)
    assert a.next64(4).tolist() == made("MT64").advance(2 * 10**14).next64(4).tolist()


def test_a_generator_draws_on_from_the_jump():
    import numpy as np
    bg = made("FRY4X64")
    rng = np.random.Generator(bg)
    bg.advance(1000)
    words = rng.integers(0, 2**64 - 1, 3, dtype=np.uint64, endpoint=True).tolist()
    assert words == made("FRY4X64").next64(1003).tolist()[1000:]


def test_what_cannot_advance():
    with pytest.raises(ValueError, match="64-bit unsigned"):
        made("MT32").advance(-1)
    if HARDWARE.available:
        with pytest.raises(lumashuf.Error):
            lumashuf.BitGenerator(HARDWARE.name).advance(5)
