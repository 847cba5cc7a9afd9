"""RANDPERM and RANDPERK over Python's values, in place."""
import operator

import numpy as np

from . import _lumashuf
from .bit_generator import BitGenerator

# The binding takes k as a signed 64-bit integer.
_K_LIMIT = 1 << 63


def _stream_of(bg, routine):
    if not isinstance(bg, BitGenerator):
        raise TypeError(f"{routine} draws from a lumashuf.BitGenerator, not {type(bg).__name__}")
    return bg._stream


def _permute(k, values, stream):
    """RANDPERM of the values when k is None, else RANDPERK of k."""
    if k is None:
        _lumashuf.randperm(values, stream)
    elif 0 <= k < _K_LIMIT:
        _lumashuf.randperk(k, values, stream)
    else:
        # A k that no list can take is out of range as 0 is: the library's
        # refusal of 0 (after its checks of the values), saying the k given.
        try:
            _lumashuf.randperk(0, values, stream)
        except _lumashuf.Error as e:
            e.args = (str(e).replace("randperk(0,", f"randperk({k},", 1),)
            raise


def _permute_masked(k, x, stream):
    """A masked array's values and their mask moved together, by the same
    exchanges: the permutation is made on the places (one draw per step, as
    on the values), then applied to both. Its values are checked first, as
    an array's are, so that a refusal moves nothing."""
    data = np.ma.getdata(x)
    if np.ma.getmask(x) is np.ma.nomask or data.ndim != 1 or not data.flags.writeable:
        _permute(k, data, stream)
        return
    order = np.arange(data.shape[0], dtype=np.intp)
    _permute(k, order, stream)
    data[...] = data[order]
    # As an assignment to a masked array does, a mask shared with another
    # array is copied before it is changed.
    x.unshare_mask()
    x.mask[...] = x.mask[order]


def _permute_values(k, x, stream, bg):
    permute = _permute_masked if isinstance(x, np.ma.MaskedArray) else _permute
    with bg.lock:
        permute(k, x, stream)


def randperm(x, bg):
    """Permutes x in place as CALL RANDPERM permutes the same values with a
    stream in bg's state: x is a 1-D numpy array of any dtype or a list.
    Draws one uniform per value from bg. A masked array's mask moves with
    its values."""
    _permute_values(None, x, _stream_of(bg, "randperm"), bg)


def randperk(k, x, bg):
    """Puts a random selection of k of x's values, in random order, in its
    first k places, in place, as CALL RANDPERK does (1 <= k <= len(x));
    the others end up in the remaining places. Draws k uniforms."""
    stream = _stream_of(bg, "randperk")
    _permute_values(operator.index(k), x, stream, bg)
