"""randperm and randperk make CALL RANDPERM's and CALL RANDPERK's order, in
place, for arrays of any dtype and for lists; bad input raises and leaves
the values as they were."""
import numpy as np
import pytest

import lumashuf

CASES = [("MTHYBRID", 12345), ("MT32", 7), ("FRY4X64", 42), ("PCG64I", 20261223),
         ("XOR1024", 99)]
COUNT = 30


def routine(lumahost, method, seed, *arguments):
    return lumahost("--set", f"OSENV.ZOV_RNG_METHOD={method}", "--option", f"rngseed={seed}",
                    *arguments)


def kinds():
    """The same 30 places as float64, int64 and a list of str, each with how
    lumahost's words are read back."""
    texts = [f"t{i * 7 % 31}" for i in range(1, COUNT + 1)]
    return [(np.arange(COUNT) + 0.5, float), (np.arange(1, COUNT + 1, dtype=np.int64), int),
            (texts, str)]


def listed(values):
    return values.tolist() if isinstance(values, np.ndarray) else list(values)


@pytest.mark.parametrize("method,seed", CASES)
def test_randperm_is_lumahosts(method, seed, lumahost):
    for values, read in kinds():
        words = routine(lumahost, method, seed, "randperm", *map(str, values))
        lumashuf.randperm(values, lumashuf.BitGenerator(method, seed=seed))
        assert listed(values) == [read(w) for w in words]


@pytest.mark.parametrize("method,seed", CASES)
@pytest.mark.parametrize("k", [1, 4, COUNT - 1, COUNT])
def test_randperk_is_lumahosts(method, seed, k, lumahost):
    for values, read in kinds():
        words = routine(lumahost, method, seed, "randperk", k, *map(str, values))
        lumashuf.randperk(k, values, lumashuf.BitGenerator(method, seed=seed))
        assert listed(values) == [read(w) for w in words]


DTYPES = [np.float64, np.float32, np.int8, np.uint16, np.int32, np.int64, np.complex128, bool,
          "U7", "S3", "datetime64[s]", np.dtype([("a", "i4"), ("b", "f8"), ("c", "S5")]),
          object]


@pytest.mark.parametrize("dtype", DTYPES, ids=str)
def test_every_dtype_moves_as_the_index_does(dtype):
    n = 300
    index = np.arange(n)
    lumashuf.randperm(index, lumashuf.BitGenerator("MT32", seed=3))
    source = np.arange(n) % (2 if dtype is bool else 97)
    values = np.array([tuple([v, v / 2, str(v).encode()]) for v in source], dtype=dtype) \
        if isinstance(dtype, np.dtype) and dtype.names else source.astype(dtype)
    before = values.copy()
    lumashuf.randperm(values, lumashuf.BitGenerator("MT32", seed=3))
    assert (values == before[index]).all()


def test_a_strided_view_is_permuted_in_place_and_nothing_else_moves():
    index = np.arange(50)
    lumashuf.randperm(index, lumashuf.BitGenerator("FRY4X64", seed=11))
    x = np.arange(100.0)
    lumashuf.randperm(x[::2], lumashuf.BitGenerator("FRY4X64", seed=11))
    assert (x[::2] == 2.0 * index).all()
    assert (x[1::2] == np.arange(1.0, 100.0, 2)).all()


def test_a_list_of_any_objects_keeps_its_objects():
    things = [None, 1, "two", 3.0, (4,), [5], {"six": 6}, b"seven"]
    before = list(things)
    lumashuf.randperm(things, lumashuf.BitGenerator("MT64", seed=8))
    assert sorted(map(id, things)) == sorted(map(id, before)) and things != before


def test_long_arrays_and_lists_move_as_short_ones():
    """Past the size where the GIL is released, the same loop."""
    n = 100_000
    x = np.arange(n, dtype=np.float64)
    items = list(range(n))
    lumashuf.randperm(x, lumashuf.BitGenerator("MTHYBRID", seed=12345))
    lumashuf.randperm(items, lumashuf.BitGenerator("MTHYBRID", seed=12345))
    assert x.astype(int).tolist() == items and sorted(items) == list(range(n))


def test_a_permutation_draws_one_uniform_per_value():
    a, b = lumashuf.BitGenerator("PCG64I", seed=5), lumashuf.BitGenerator("PCG64I", seed=5)
    lumashuf.randperm(np.arange(17), a)
    b.uniform(17)
    lumashuf.randperk(3, list(range(9)), a)
    b.uniform(3)
    assert a.next64(4).tolist() == b.next64(4).tolist()


def test_empty_and_single_values():
    bg = lumashuf.BitGenerator("MT32", seed=1)
    empty = np.array([], dtype=np.float64)
    lumashuf.randperm(empty, bg)
    lumashuf.randperm([], bg)
    one = ["only"]
    lumashuf.randperm(one, bg)
    assert one == ["only"]


def refusals():
    return [
        (lambda x, bg: lumashuf.randperm(x.reshape(2, 3), bg), TypeError, "1-D"),
        (lambda x, bg: lumashuf.randperm(np.array(5.0), bg), TypeError, "1-D"),
        (lambda x, bg: lumashuf.randperm(tuple(x), bg), TypeError, "tuple"),
        (lambda x, bg: lumashuf.randperm("abcdef", bg), TypeError, "str"),
        (lambda x, bg: lumashuf.randperm(x, np.random.PCG64(1)), TypeError, "BitGenerator"),
        (lambda x, bg: lumashuf.randperk(0, x, bg), ValueError, "randperk"),
        (lambda x, bg: lumashuf.randperk(-2, x, bg), ValueError, "randperk"),
        (lambda x, bg: lumashuf.randperk(7, x, bg), ValueError, "randperk"),
        (lambda x, bg: lumashuf.randperk(-1, x, bg), lumashuf.Error, r"randperk\(-1, 6 values\)"),
        (lambda x, bg: lumashuf.randperk(1 << 63, x, bg), lumashuf.Error,
         r"randperk\(9223372036854775808, 6 values\)"),
        (lambda x, bg: lumashuf.randperk(1 << 70, x, bg), lumashuf.Error,
         rf"randperk\({1 << 70}, 6 values\)"),
        (lambda x, bg: lumashuf.randperk(-1, x.reshape(2, 3), bg), TypeError, "1-D"),
        (lambda x, bg: lumashuf.randperm(np.ma.array(x.reshape(2, 3), mask=True), bg), TypeError,
         "1-D"),
        (lambda x, bg: lumashuf.randperk(2.5, x, bg), TypeError, ""),
    ]


@pytest.mark.parametrize("call,error,text", refusals())
def test_bad_input_raises_and_touches_nothing(call, error, text):
    x = np.arange(6.0)
    bg = lumashuf.BitGenerator("MT32", seed=2)
    with pytest.raises(error, match=text):
        call(x, bg)
    assert x.tolist() == [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]
    assert bg.next32(3).tolist() == lumashuf.BitGenerator("MT32", seed=2).next32(3).tolist()


def test_a_read_only_array_is_refused():
    x = np.arange(6.0)
    x.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        lumashuf.randperm(x, lumashuf.BitGenerator("MT32", seed=2))
    assert x.tolist() == [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]


@pytest.mark.parametrize("k", [9, 0, -1, 1 << 63, 1 << 64])
def test_randperks_refusal_is_the_librarys_status(k):
    with pytest.raises(lumashuf.Error) as raised:
        lumashuf.randperk(k, [1, 2, 3], lumashuf.BitGenerator("MT32", seed=2))
    assert raised.value.status == 0x0001D804
    assert f"randperk({k}, 3 values)" in str(raised.value)


@pytest.mark.parametrize("k", [None, 1, 4, 10])
def test_a_masked_arrays_mask_moves_with_its_values(k):
    """As numpy's own shuffles move them: a value keeps its mask."""
    def permute(x, bg):
        (lumashuf.randperm(x, bg) if k is None else lumashuf.randperk(k, x, bg))
    masked = np.ma.array(np.arange(10.0), mask=np.arange(10) % 3 == 0)
    shared = masked[:]  # shares the mask until one of them changes it
    plain = np.arange(10.0)
    permute(masked, lumashuf.BitGenerator("MT32", seed=4))
    permute(plain, lumashuf.BitGenerator("MT32", seed=4))
    assert masked.data.tolist() == plain.tolist()
    assert masked.mask.tolist() == (plain % 3 == 0).tolist()
    assert shared.mask.tolist() == (np.arange(10) % 3 == 0).tolist()
    unmasked = np.ma.array(np.arange(10.0))
    permute(unmasked, lumashuf.BitGenerator("MT32", seed=4))
    assert unmasked.data.tolist() == plain.tolist() and unmasked.mask is np.ma.nomask


def test_a_masked_array_refused_is_left_as_it_was():
    masked = np.ma.array(np.arange(6.0), mask=[1, 0, 0, 1, 0, 0])
    bg = lumashuf.BitGenerator("MT32", seed=2)
    with pytest.raises(lumashuf.Error, match=r"randperk\(7, 6 values\)"):
        lumashuf.randperk(7, masked, bg)
    masked.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        lumashuf.randperm(masked, bg)
    assert masked.data.tolist() == list(range(6)) and masked.mask.tolist() == [1, 0, 0, 1, 0, 0]
    assert bg.next32(3).tolist() == lumashuf.BitGenerator("MT32", seed=2).next32(3).tolist()


def test_the_guides_allocation_is_lumahost_shuffles(lumahost):
    """docs/python.md: one randperm per row of examples/arms.csv."""
    import csv
    import pathlib
    arms = pathlib.Path(__file__).resolve().parents[2] / "examples" / "arms.csv"
    rows = list(csv.DictReader(arms.open()))
    slots = np.array([[row[f"slot{i}"] for i in range(1, 5)] for row in rows])
    bg = lumashuf.BitGenerator("MT32", seed=20261223)
    assert bg.end_value == 3409332588
    for row in slots:
        lumashuf.randperm(row, bg)
    shuffled = lumahost("--set", "OSENV.ZOV_RNG_METHOD=MT32", "shuffle", "--seed", 20261223,
                        "--columns", "slot1,slot2,slot3,slot4", arms)
    assert [",".join(r) for r in slots.tolist()] == [line.split(",", 3)[3]
                                                       for line in shuffled[1:]]
