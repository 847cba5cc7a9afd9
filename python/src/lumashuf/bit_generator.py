"""lumashuf.BitGenerator: a stream of one of the library's methods as a
numpy bit generator.

It carries what numpy's Generator takes from a bit generator, the capsule
"BitGenerator" holding numpy's bitgen_t record (the stream's state and the
library's own draw slots) and the lock, so that np.random.Generator(bg) and
every distribution draw the method's words directly. Its own draws (next32,
next64, uniform, random_raw) fill numpy arrays through the library's bulk
forms; they take the lock, as numpy's do, so that threads sharing one
generator take turns.
"""
import hashlib
import operator
import threading

import numpy as np

from . import _lumashuf

_STATE_KIND = "lumashuf.BitGenerator"
# The digest marks a state as one a stream of this library gave, so that a
# state edited or made by hand is refused rather than loaded into the
# method's working state. It checks, it does not protect.
_DIGEST_KEY = b"lumashuf working state 1"



def _word(value, name):
    value = operator.index(value)
    if not 0 <= value < 1 << 64:
        raise ValueError(f"the {name} {value} is not a 64-bit unsigned integer")
    return value


def _digest(method, seed, key, counter, end_value, state):
    h = hashlib.blake2b(key=_DIGEST_KEY, digest_size=16)
    h.update(f"{method}\0{seed}\0{key}\0{counter}\0{end_value}\0".encode())
    h.update(state)
    return h.hexdigest()


def _count_of(size):
    """numpy's size argument: None for one value, an int or a shape."""
    if size is None:
        return 1, None
    shape = (operator.index(size),) if np.ndim(size) == 0 else tuple(operator.index(n) for n in size)
    if any(n < 0 for n in shape):
        raise ValueError(f"negative dimensions are not allowed: {size}")
    return int(np.prod(shape, dtype=np.int64)), shape


class BitGenerator:
    """A stream of one method of the lumashuf library as a numpy bit generator.

    BitGenerator(method, seed=0, key=0, counter=0): the method by any name or
    alias lumashuf.methods() lists; seed 0 asks for an automatic seed (then
    `seed` is the one in use, what SYSRANDOM publishes); key and counter 0
    change nothing. A method the library does not know raises lumashuf.Error
    (a ValueError) with its message; RDRAND without the instruction raises
    lumashuf.UnavailableError (a RuntimeError).

    np.random.Generator(bg) draws the method's own words: next_uint64 its
    64-bit words, next_uint32 its 32-bit words, next_double the stream's
    uniform, the one the routines draw (and `uniform` gives).
    """

    def __init__(self, method, seed=0, key=0, counter=0):
        if not isinstance(method, str):
            raise TypeError(f"the method is a name, not {type(method).__name__}")
        self._take(_lumashuf.Stream(method, _word(seed, "seed"), _word(key, "key"),
                                    _word(counter, "counter")))

    @classmethod
    def _around(cls, stream):
        """A generator of this class over a stream already made (a child)."""
        made = cls.__new__(cls)
        made._take(stream)
        return made

    def _take(self, stream):
        self._stream = stream
        self._origin = (stream.seed, stream.key, stream.counter, stream.end_value)
        self.lock = threading.Lock()
        self._capsule = None

    # --- what numpy's Generator takes

    @property
    def capsule(self):
        """The capsule "BitGenerator" of numpy's bitgen_t record over the stream."""
        if self._capsule is None:
            # numpy's Generator needs 32 random bits in every word and, for
            # its rejection loops to end, words that vary in every bit; the
            # method's record says when its words are not such.
            refusal = self._stream.info.generator_refusal
            if refusal:
                raise ValueError(f"{self.method} {refusal}: draw from it with next32, next64 and "
                                 "uniform, or use another method")
            self._capsule = self._stream.capsule()
        return self._capsule

    # --- the stream

    @property
    def method(self):
        """The canonical name of the method."""
        return self._stream.method

    @property
    def description(self):
        return self._stream.description

    @property
    def seed(self):
        """The seed in use: the one given, else the automatic one (SYSRANDOM)."""
        return self._origin[0]

    @property
    def key(self):
        return self._origin[1]

    @property
    def counter(self):
        return self._origin[2]

    @property
    def end_value(self):
        """The seed's end value, as SYSRANEND publishes it."""
        return self._origin[3]

    @property
    def info(self):
        """The method's lumashuf.MethodInfo."""
        return self._stream.info

    def _fill(self, draw, size, scalar):
        count, shape = _count_of(size)
        with self.lock:
            values = draw(count)
        return scalar(values[0]) if shape is None else values.reshape(shape)

    def next32(self, size=None):
        """The method's next 32-bit words (numpy uint32): one as an int when
        size is None, else an array of that size or shape."""
        return self._fill(self._stream.next32, size, int)

    def next64(self, size=None):
        """The method's next 64-bit words (numpy uint64); 32-bit methods
        join two words, the first in the high half."""
        return self._fill(self._stream.next64, size, int)

    def uniform(self, size=None):
        """The stream's uniforms in (0, 1), the ones the routines draw."""
        return self._fill(self._stream.uniform, size, float)

    def spawn(self, n):
        """n child generators whose streams are independent of each other
        and of this one, and reproducible: the same parent (method, seed, key,
        counter) gives the same children, numbered on from the children it
        spawned before. How depends on the method (docs/distributed.md):
        another counter of the same seed and key for the methods with
        counters, a jump of 2^64 words per child for XOR1024, XOR4096 and
        XORGENS; the others refuse with the reason (PCG's key streams are
        correlated). Children do not spawn: spawn every task's generator
        from one parent."""
        from ._spawn import spawn
        return spawn(self, n)

    def random_raw(self, size=None, output=True):
        """As numpy's random_raw: the generator's raw words (here its 64-bit
        words, as next64), one as an int when size is None, else an array;
        with output=False they are drawn and dropped."""
        values = self.next64(size)
        return values if output else None

    def advance(self, n):
        """Moves the stream n native words on (0 <= n < 2**64): 32-bit words
        for methods whose output is 32 bits wide, 64-bit words for the
        others, exactly as that many next32 or next64 draws would, by a jump
        where the method has one (XOR128 and MH3 step n times). RDRAND
        cannot advance. Returns the generator."""
        n = _word(n, "count")
        with self.lock:
            self._stream.advance(n)
        return self

    # --- state

    @property
    def state(self):
        """The whole state as a dict: the method, its seed, key and counter,
        and the working state where the stream stands ("state", bytes).
        Setting it puts the stream back there; only a state a stream of the
        same method gave is taken (ValueError otherwise)."""
        seed, key, counter, end_value = self._origin
        with self.lock:
            working = self._stream.dump_state()
        return {"bit_generator": _STATE_KIND, "method": self.method, "seed": seed, "key": key,
                "counter": counter, "end_value": end_value, "state": working,
                "digest": _digest(self.method, seed, key, counter, end_value, working)}

    @state.setter
    def state(self, value):
        if not isinstance(value, dict):
            raise TypeError(f"a state is a dict, as the state property gives, not "
                            f"{type(value).__name__}")
        if value.get("bit_generator") != _STATE_KIND:
            raise ValueError(f"not a state of a {_STATE_KIND}: {value.get('bit_generator')!r}")
        if value.get("method") != self.method:
            raise ValueError(f"a state of the method {value.get('method')!r} cannot be set on a "
                             f"generator of {self.method}")
        try:
            seed, key, counter, end_value = (_word(value[n], n) for n in
                                             ("seed", "key", "counter", "end_value"))
            working = bytes(value["state"])
            digest = value["digest"]
        except (KeyError, TypeError) as e:
            raise ValueError(f"an incomplete state of {self.method}: {e}") from None
        if digest != _digest(self.method, seed, key, counter, end_value, working):
            raise ValueError(f"a state of {self.method} that no stream of it gave (changed, "
                             "or cut short)")
        with self.lock:
            self._stream.restore_state(working)
        self._origin = (seed, key, counter, end_value)

    def __reduce__(self):
        seed, key, counter, _ = self._origin
        return (type(self), (self.method, seed, key, counter), self.state)

    def __setstate__(self, state):
        self.state = state

    def __repr__(self):
        seed, key, counter, _ = self._origin
        return f"lumashuf.BitGenerator({self.method!r}, seed={seed}, key={key}, counter={counter})"
