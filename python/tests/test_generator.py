"""numpy's Generator runs on every method's words, and draws exactly them."""
import numpy as np
import pytest

import lumashuf
from conftest import ALL_METHODS

# Whether numpy's Generator can take a method's words is its record's word.
NOT_FOR_NUMPY = [m.name for m in lumashuf.methods() if m.generator_refusal]
FULL_WIDTH = [m for m in ALL_METHODS if m not in NOT_FOR_NUMPY]


def generator_of(method, seed=20261223):
    info = next(m for m in lumashuf.methods() if m.name == method)
    if not info.available:
        pytest.skip(f"this processor does not run {method}")
    seed = seed if info.takes_seed else 0
    return np.random.Generator(lumashuf.BitGenerator(method, seed=seed, key=3 * info.takes_key))


@pytest.mark.parametrize("method", FULL_WIDTH)
def test_the_distributions_run(method):
    rng = generator_of(method)
    n = 2000
    u = rng.random(n)
    assert ((0 <= u) & (u < 1)).all()
    i = rng.integers(0, 1000, n)
    assert ((0 <= i) & (i < 1000)).all()
    assert np.isfinite(rng.normal(2.0, 3.0, n)).all()
    assert (rng.exponential(2.0, n) >= 0).all()
    assert (rng.gamma(0.5, 1.0, n) >= 0).all()
    b = rng.beta(2.0, 3.0, n)
    assert ((0 <= b) & (b <= 1)).all()
    assert (rng.poisson(4.0, n) >= 0).all()
    assert (rng.binomial(10, 0.3, n) <= 10).all()
    assert np.isfinite(rng.standard_t(5, n)).all()
    assert rng.multivariate_normal([0, 0], [[1, 0.5], [0.5, 1]], 10).shape == (10, 2)
    assert sorted(rng.permutation(50)) == list(range(50))
    assert len(set(rng.choice(100, 20, replace=False))) == 20
    x = np.arange(40)
    rng.shuffle(x)
    assert sorted(x) == list(range(40))
    assert len(rng.bytes(13)) == 13
    assert rng.bit_generator.method == method


def test_the_distributions_are_random_on_a_random_method():
    rng = generator_of("FRY4X64")
    n = 200_000
    assert abs(rng.random(n).mean() - 0.5) < 0.005
    assert abs(rng.normal(size=n).std() - 1.0) < 0.01
    counts = np.bincount(rng.integers(0, 10, n), minlength=10)
    assert counts.min() > n / 10 * 0.95


@pytest.mark.parametrize("method", [m for m in FULL_WIDTH if m != "RDRAND"])
def test_the_generators_words_are_the_methods(method):
    """numpy hands full-range integers over straight from next_uint64 and
    next_uint32, and random() is next_double: the stream's uniform."""
    ours = generator_of(method).bit_generator
    rng = generator_of(method)
    words64 = rng.integers(0, 2**64 - 1, 5, dtype=np.uint64, endpoint=True)
    assert words64.tolist() == ours.next64(5).tolist()
    words32 = rng.integers(0, 2**32 - 1, 5, dtype=np.uint32, endpoint=True)
    assert words32.tolist() == ours.next32(5).tolist()
    assert rng.random(5).tolist() == ours.uniform(5).tolist()


@pytest.mark.parametrize("method", NOT_FOR_NUMPY)
def test_methods_whose_words_numpy_cannot_take_are_refused(method):
    """RANUNI's integers would stay below half their range; SUBKEY's packed
    key leaves the low 21 bits of every word alike, and numpy's masked
    rejection (permutation, shuffle) would never end: each refusal says so,
    as the method's record gives it."""
    info = lumashuf.find_method(method)
    bg = lumashuf.BitGenerator(method, seed=5, key=3 * info.takes_key)
    with pytest.raises(ValueError) as refused:
        np.random.Generator(bg)
    assert str(refused.value).startswith(f"{method} {info.generator_refusal}: ")
    # The legacy RandomState says the same, not that a seed is of no type.
    with pytest.raises(ValueError) as legacy:
        np.random.RandomState(bg)
    assert str(legacy.value) == str(refused.value)
    assert 0 < bg.uniform() < 1


def test_some_methods_are_refused_and_most_are_not():
    assert NOT_FOR_NUMPY and len(FULL_WIDTH) > len(NOT_FOR_NUMPY)


def test_a_generator_is_no_integer():
    with pytest.raises(TypeError, match="not an integer"):
        range(lumashuf.BitGenerator("MT32", seed=1))
    assert np.random.RandomState(lumashuf.BitGenerator("MT32", seed=1)).random() > 0


def test_the_capsule_keeps_the_stream():
    bg = lumashuf.BitGenerator("MT64", seed=9)
    expected = lumashuf.BitGenerator("MT64", seed=9).next64(3).tolist()
    rng = np.random.Generator(bg)
    del bg
    assert rng.integers(0, 2**64 - 1, 3, dtype=np.uint64, endpoint=True).tolist() == expected
    assert rng.bit_generator.capsule is rng.bit_generator.capsule


def test_random_raw_as_numpys():
    bg = lumashuf.BitGenerator("PCG64I", seed=1)
    words = lumashuf.BitGenerator("PCG64I", seed=1).next64(8).tolist()
    one = bg.random_raw()
    assert isinstance(one, int) and one == words[0]
    assert bg.random_raw(3).tolist() == words[1:4]
    assert bg.random_raw(2, output=False) is None
    assert bg.random_raw((1, 2)).tolist() == [words[6:8]]
    assert bg.random_raw((2, 0)).shape == (2, 0)


def test_fills_of_sizes_and_shapes():
    bg = lumashuf.BitGenerator("XOR64", seed=1)
    assert isinstance(bg.next32(), int) and isinstance(bg.uniform(), float)
    assert bg.next64((2, 3)).shape == (2, 3) and bg.next64(0).size == 0
    with pytest.raises(ValueError, match="negative"):
        bg.next64(-1)
    with pytest.raises(TypeError):
        bg.next64(2.5)
