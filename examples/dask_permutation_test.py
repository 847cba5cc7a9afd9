"""A two-group permutation test on Dask whose p-value is the same on any
number of workers and for any number of tasks.

The permutations are drawn in chunks of CHUNK, each chunk from its own
child of one FRY4X64 generator (lumashuf.BitGenerator.spawn: the same seed
with counters 1, 2, ...), so every permutation is fixed by the seed and its
number alone; tasks only group chunks, and workers only run tasks. Run
with the Python of the environment the package is installed in (README.md):

    ~/venv/bin/python examples/dask_permutation_test.py --workers 4
    ~/venv/bin/python examples/dask_permutation_test.py --scheduler tcp://host:8786 --tasks 256
"""
import argparse
import math
import sys

import numpy as np

import lumashuf

CHUNK = 1000  # permutations drawn from one child stream


def two_groups():
    """The example's sample: two groups of measurements, made once from a
    fixed seed so that every run tests the same data."""
    rng = np.random.Generator(lumashuf.BitGenerator("MT32", seed=20240607))
    return rng.normal(10.0, 2.0, 14), rng.normal(13.0, 2.0, 17)


def count_as_extreme(pooled, first, observed, children, counts):
    """Of `counts[i]` permutations of `pooled` drawn with each child stream,
    how many split it into groups (the first `first` values, the rest)
    whose means differ at least as much as the observed groups'."""
    extreme = 0
    tolerance = 1e-12 * max(1.0, observed)  # equal differences, rounded apart
    for child, count in zip(children, counts):
        rng = np.random.Generator(child)
        permuted = rng.permuted(np.broadcast_to(pooled, (count, pooled.size)), axis=1)
        difference = permuted[:, :first].mean(axis=1) - permuted[:, first:].mean(axis=1)
        extreme += int(np.count_nonzero(np.abs(difference) >= observed - tolerance))
    return extreme


def permutation_test(a, b, permutations, seed, tasks, client):
    """The two-sided permutation p-value of the difference of the means of
    a and b, (1 + as extreme) / (1 + permutations), with the permutations in
    `tasks` tasks on the client's workers."""
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    pooled = np.concatenate([a, b])
    observed = abs(a.mean() - b.mean())
    chunks = math.ceil(permutations / CHUNK)
    children = lumashuf.BitGenerator("FRY4X64", seed=seed).spawn(chunks)
    counts = [min(CHUNK, permutations - i * CHUNK) for i in range(chunks)]
    tasks = max(1, min(tasks, chunks))
    bounds = [round(t * chunks / tasks) for t in range(tasks + 1)]
    groups = [(children[lo:hi], counts[lo:hi]) for lo, hi in zip(bounds, bounds[1:])]
    futures = client.map(count_as_extreme, [pooled] * tasks, [a.size] * tasks, [observed] * tasks,
                         [g[0] for g in groups], [g[1] for g in groups], pure=False)
    extreme = sum(client.gather(futures))
    return (1 + extreme) / (1 + permutations)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--permutations", type=int, default=10**6)
    parser.add_argument("--tasks", type=int, default=64)
    parser.add_argument("--seed", type=int, default=20261223)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--workers", type=int, help="start this many worker processes here")
    where.add_argument("--scheduler", help="a running dask.distributed scheduler")
    o = parser.parse_args(argv)

    from distributed import Client
    import lumashuf.dask
    cluster = None
    if o.scheduler:
        client = Client(o.scheduler)
    else:
        cluster = lumashuf.dask.local_cluster(o.workers)
        client = Client(cluster)
    try:
        a, b = two_groups()
        p = permutation_test(a, b, o.permutations, o.seed, o.tasks, client)
        workers = len(client.scheduler_info()["workers"])
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"difference of means {b.mean() - a.mean():.6f}: p = {p:.6f} "
          f"({o.permutations} permutations, seed {o.seed}, {o.tasks} tasks on {workers} workers)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
