"""Each method's draws equal the C++ stream's and lumahost draw's."""
import numpy as np
import pytest

import lumashuf
from conftest import REPEATING

COUNT = 40


# A subtract-key stream made without a key steps by whatever its state area
# held before, so these are drawn with a key (and not by the C++ example,
# which takes none).
KEYED = {"SUBKEY32": 3, "SUBKEY64": 3}


@pytest.mark.parametrize("method", REPEATING)
@pytest.mark.parametrize("slot", ["next32", "next64", "uniform"])
def test_first_draws_equal_lumahost_and_the_cpp_stream(method, slot, lumahost, cpp_example):
    seed, key = 5489, KEYED.get(method, 0)
    ours = getattr(lumashuf.BitGenerator(method, seed=seed, key=key), slot)(COUNT)
    host = lumahost("draw", "--method", method, "--seed", seed, "--key", key, "--slot", slot,
                    "--count", COUNT)
    cpp = cpp_example("draw", method, seed, slot, COUNT) if not key else host
    if slot == "uniform":
        assert ours.dtype == np.float64
        assert [float(v) for v in host] == ours.tolist() == [float(v) for v in cpp]
    else:
        assert ours.dtype == (np.uint32 if slot == "next32" else np.uint64)
        assert [int(v) for v in host] == ours.tolist() == [int(v) for v in cpp]
