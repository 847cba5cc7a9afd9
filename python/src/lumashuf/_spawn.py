"""BitGenerator.spawn: independent, reproducible children of one generator.

How a method gives children (the next counters, jumps of 2^64 words from
the seed, or a refusal with the reason) is the library's
(lumashuf::Stream::children; docs/distributed.md has the table). Here is
what only the Python generator knows: how many children the parent has
handed out, so that the next ones are numbered on from them, and that a
child does not spawn.
"""
import operator

from . import _lumashuf


def spawn(parent, n):
    n = operator.index(n)
    if n < 0:
        raise ValueError(f"spawn({n}): a negative number of children")
    if n >= 1 << 64:
        raise ValueError(f"spawn({n}): more children than a generator has")
    if getattr(parent, "_spawned_from", None) is not None:
        raise ValueError("a spawned generator does not spawn: its children would share the "
                         "counters or words of its siblings; spawn every task's generator from "
                         "one parent")
    first = getattr(parent, "_spawned", 0) + 1
    # The children of the parent's origin, which a state set on it may have
    # changed from the one its stream was made with.
    seed, key, counter, _ = parent._origin
    origin = _lumashuf.Stream(parent.method, seed, key, counter)
    children = [type(parent)._around(stream) for stream in origin.children(first, n)]
    parent._spawned = first + n - 1
    for j, child in enumerate(children, start=first):
        child._spawned_from = j
    return children
