"""BitGenerator.spawn: independent, reproducible children of one generator,
each by the method's own means of giving another sequence.

- Counters: MT1998, MT32, MTHYBRID, MT64 (the counter mixed into every word
  of the twister's state), FRY4X64 (the counter in the key word k2: another
  key of the block function), FRY2X64 and FRY2X32 (the counter in the high
  counter word: a substream of 2^65 or 2^33 words of its own), SUBKEY32 and
  SUBKEY64 (the counter packed into the step word; arithmetic sequences, for
  checking callers). Child j of a generator with counter c has counter c + j.
- A jump of 2^64 words per child: XOR1024, XOR4096 and XORGENS, which take
  no key or counter. Child j starts 2^64 j words into the parent's sequence
  from its seed, so the parent and each child have 2^64 words to themselves.
- Refused: PCG64I and PCG32I (streams of one seed with other keys differ only
  in the congruence's increment and are correlated: interleaved they fail
  dieharder and PractRand; give each task its own seed or use FRY4X64), XOR64
  (a period of 2^64 - 1 words leaves no room for streams apart), XOR128 and
  MH3 (no jump ahead: moving a child on would step through every word, and
  neither is for new work), RANUNI (a period of 2^31 - 2), RDRAND (repeats
  nothing).
"""
import operator

_JUMP_WORDS = 1 << 64
_HALF_JUMP = 1 << 63  # advance takes counts below 2^64

_COUNTERS = {"MT1998", "MT32", "MTHYBRID", "MT64", "FRY4X64", "FRY2X64", "FRY2X32", "SUBKEY32",
             "SUBKEY64"}
_JUMPS = {"XOR1024", "XOR4096", "XORGENS"}
_REFUSED = {
    "PCG64I": "its streams of one seed with other keys differ only in the congruence's increment "
              "and are correlated; give each task its own seed, or use FRY4X64",
    "PCG32I": "its streams of one seed with other keys differ only in the congruence's increment "
              "and are correlated; give each task its own seed, or use FRY4X64",
    "XOR64": "its period of 2^64 - 1 words leaves no room for streams apart; use FRY4X64",
    "XOR128": "it has no jump ahead (each child would step through every word before it) and is "
              "not for new work; use FRY4X64 or XORGENS",
    "MH3": "it has no jump ahead (each child would step through every word before it); use "
           "FRY4X64 or XORGENS",
    "RANUNI": "its period of 2^31 - 2 words leaves no room for streams apart; use FRY4X64",
    "RDRAND": "it repeats nothing, so its children could not be reproduced",
}


def _counter_limit(info):
    """The largest counter that reaches the method's state."""
    if info.flags & 0x180:  # a counter slot
        return (1 << 64) - 1 if info.seed_bits > 32 else (1 << 32) - 1
    return (1 << 43) - 1 if info.seed_bits > 32 else (1 << 21) - 1  # packed beside the key


def spawn(parent, n):
    BitGenerator = type(parent)  # the children are of the parent's own class
    n = operator.index(n)
    if n < 0:
        raise ValueError(f"spawn({n}): a negative number of children")
    method = parent.method
    if method in _REFUSED:
        raise ValueError(f"{method} does not spawn children: {_REFUSED[method]}")
    if getattr(parent, "_spawned_from", None) is not None:
        raise ValueError("a spawned generator does not spawn: its children would share the "
                         "counters or words of its siblings; spawn every task's generator from "
                         "one parent")
    first = getattr(parent, "_spawned", 0) + 1
    if method in _COUNTERS:
        last = parent.counter + first + n - 1
        if last > _counter_limit(parent.info):
            raise ValueError(f"{method} takes counters up to {_counter_limit(parent.info)}; "
                             f"children up to counter {last} are beyond it")
        children = [BitGenerator(method, seed=parent.seed, key=parent.key,
                                 counter=parent.counter + j) for j in range(first, first + n)]
    elif method in _JUMPS:
        children = []
        at = BitGenerator(method, seed=parent.seed)
        for _ in range(2 * first):
            at.advance(_HALF_JUMP)
        for _ in range(n):
            child = BitGenerator(method, seed=parent.seed)
            child.state = at.state
            children.append(child)
            at.advance(_HALF_JUMP).advance(_HALF_JUMP)
    else:  # a method this table does not know yet
        raise ValueError(f"{method} does not spawn children")
    parent._spawned = first + n - 1
    for j, child in zip(range(first, first + n), children):
        child._spawned_from = j
    return children
