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
import operator
import threading

import numpy as np

from . import _lumashuf

_STATE_KIND = "lumashuf.BitGenerator"
# What a state shows beside the saved stream, each as the stream says it.
_STATE_FIELDS = ("seed", "key", "counter", "end_value", "children_given", "child_number")


def _word(value, name):
    value = operator.index(value)
    if not 0 <= value < 1 << 64:
        raise ValueError(f"the {name} {value} is not a 64-bit unsigned integer")
    return value


def _seed(value):
    """A seed as SYSRANDOM publishes it, as a 64-bit word: a negative one is
    its two's complement, which the library takes as a 32-bit method's seed
    from 2**31 on (SYSRANDOM -1294967296 is the seed 3000000000)."""
    value = operator.index(value)
    if not -(1 << 63) <= value < 1 << 64:
        raise ValueError(f"the seed {value} is neither a 64-bit unsigned integer nor a negative "
                         "one from -2**63, as SYSRANDOM publishes seeds")
    return value & 0xFFFFFFFFFFFFFFFF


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
    `seed` is the one in use, what SYSRANDOM publishes); a published
    SYSRANDOM is taken as it is printed, so that a negative one repeats the
    routines' run (a 32-bit method's seeds from 2**31 on are published
    negative: seed=-5 is the seed 4294967291); key and counter 0 change
    nothing. A request the library refuses (a method it does not know, a
    seed, key or counter the method would not take as it stands) raises
    lumashuf.Error (a ValueError) with the library's reason; RDRAND without
    the instruction raises lumashuf.UnavailableError (a RuntimeError).

    np.random.Generator(bg) draws the method's own words: next_uint64 its
    64-bit words, next_uint32 its 32-bit words, next_double the stream's
    uniform, the one the routines draw (and `uniform` gives).
    """

    def __init__(self, method, seed=0, key=0, counter=0):
        if not isinstance(method, str):
            raise TypeError(f"the method is a name, not {type(method).__name__}")
        self._take(_lumashuf.Stream(method, _seed(seed), _word(key, "key"),
                                    _word(counter, "counter")))

    @classmethod
    def _around(cls, stream):
        """A generator of this class over a stream already made (a child)."""
        made = cls.__new__(cls)
        made._take(stream)
        return made

    def _take(self, stream):
        self._stream = stream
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

    def __index__(self):
        # numpy's RandomState takes an object whose capsule it cannot read
        # (its check swallows the refusal) for a seed, and reads it as an
        # integer: a generator numpy's Generator refuses says why here, as
        # Generator(bg) does. No generator is an integer.
        self.capsule
        raise TypeError(f"a {_STATE_KIND} is not an integer")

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
        return self._stream.seed

    @property
    def key(self):
        return self._stream.key

    @property
    def counter(self):
        return self._stream.counter

    @property
    def end_value(self):
        """The seed's end value, as SYSRANEND publishes it."""
        return self._stream.end_value

    @property
    def children_given(self):
        """How many children spawn has handed out."""
        return self._stream.children_given

    @property
    def child_number(self):
        """j when this generator is child j of another (it does not spawn),
        else 0."""
        return self._stream.child_number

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
        spawned before, a count its copies and pickles carry on from. How
        depends on the method (docs/distributed.md): another counter of the
        same seed and key for the methods with counters, a jump of 2^64
        words per child for XOR1024, XOR4096 and XORGENS; the others refuse
        with the reason (PCG's key streams are correlated). XOR1024's children
        inherit its linear low bits, which fail binary rank interleaved as one
        stream's do: they are given, being no weaker than one stream; use
        their upper bits (the uniforms do), or XOR4096 or XORGENS. Children
        do not spawn: spawn every task's generator from one parent."""
        n = operator.index(n)
        if n < 0:
            raise ValueError(f"spawn({n}): a negative number of children")
        with self.lock:
            try:
                # A count beyond 64 bits is refused as the largest count is,
                # with how many can be made.
                made = self._stream.spawn(min(n, (1 << 64) - 1))
            except ValueError as e:
                if n < 1 << 64:
                    raise
                raise ValueError(f"spawn({n}): {e}") from None
        return [type(self)._around(child) for child in made]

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
        cannot advance. Returns the generator. An advance cuts one run into
        consecutive parts; it gives parallel tasks no streams of their own:
        the parts of one PCG stream advanced by powers of two are correlated
        (use spawn, seeds, or FRY4X64 counters)."""
        n = _word(n, "count")
        with self.lock:
            self._stream.advance(n)
        return self

    # --- state

    @property
    def state(self):
        """The whole stream as a dict: the method, its seed, key, counter
        and end value, the children spawn has handed out and the child
        mark, and the stream saved where it stands ("saved", bytes, which
        holds all of them). Setting it puts the stream there, its count of
        children and mark too; only a state a generator of the same method
        gave, with its fields as they were, is taken (ValueError
        otherwise)."""
        with self.lock:
            return {"bit_generator": _STATE_KIND, "method": self.method,
                    **{name: getattr(self._stream, name) for name in _STATE_FIELDS},
                    "saved": self._stream.save()}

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
            saved = bytes(value["saved"])
            shown = {name: value[name] for name in _STATE_FIELDS}
        except (KeyError, TypeError) as e:
            raise ValueError(f"an incomplete state of {self.method}: {e}") from None
        made = _lumashuf.Stream.restore(saved)
        differ = [name for name in _STATE_FIELDS if shown[name] != getattr(made, name)]
        if differ:
            raise ValueError(f"a state of {self.method} whose {', '.join(differ)} are not its saved "
                             "stream's (changed by hand)")
        with self.lock:
            self._stream.restore_in_place(saved)

    def __reduce__(self):
        return (type(self), (self.method, self.seed, self.key, self.counter), self.state)

    def __setstate__(self, state):
        self.state = state

    def __repr__(self):
        return (f"lumashuf.BitGenerator({self.method!r}, seed={self.seed}, key={self.key}, "
                f"counter={self.counter})")
