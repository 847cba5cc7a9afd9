"""RANDPERM and RANDPERK over Python's values, in place."""
import operator

from . import _lumashuf
from .bit_generator import BitGenerator


def _stream_of(bg, routine):
    if not isinstance(bg, BitGenerator):
        raise TypeError(f"{routine} draws from a lumashuf.BitGenerator, not {type(bg).__name__}")
    return bg._stream


def randperm(x, bg):
    """Permutes x in place as CALL RANDPERM permutes the same values with a
    stream in bg's state: x is a 1-D numpy array of any dtype or a list.
    Draws one uniform per value from bg."""
    stream = _stream_of(bg, "randperm")
    with bg.lock:
        _lumashuf.randperm(x, stream)


def randperk(k, x, bg):
    """Puts a random selection of k of x's values, in random order, in its
    first k places, in place, as CALL RANDPERK does (1 <= k <= len(x));
    the others end up in the remaining places. Draws k uniforms."""
    stream = _stream_of(bg, "randperk")
    k = operator.index(k)
    with bg.lock:
        _lumashuf.randperk(k, x, stream)
