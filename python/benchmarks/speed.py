"""The Python package's speed beside numpy's own bit generators, in one run:
each case's median time over the repetitions, ours and the peer's, and the
ratio ours / peer (below 1: we are faster). Not a test: no time is checked.

    python speed.py [REPETITIONS]

scripts/bench_python.sh installs the package into a scratch environment and
runs this on one core.
"""
import statistics
import sys
import time

import numpy as np

import lumashuf

N = 10**7
SHUFFLED = 10**6


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def medians(ours, theirs, repetitions):
    """Ours and the peer's turn about, so that a change in the machine's
    load falls on both."""
    ours(), theirs()  # warm: the output's pages, the caches
    a, b = [], []
    for _ in range(repetitions):
        a.append(seconds(ours))
        b.append(seconds(theirs))
    return statistics.median(a), statistics.median(b)


def cases():
    """(what, ours, peer, run(generator)) for each line of the table."""
    G = np.random.Generator
    rows = []
    for method, peer_name, peer in [("PCG64I", "PCG64", np.random.PCG64),
                                    ("MT32", "MT19937", np.random.MT19937)]:
        ours_rng, peer_rng = G(lumashuf.BitGenerator(method, seed=1)), G(peer(1))
        rows.append((f"Generator.random(10^7)", method, f"Generator({peer_name}())",
                     lambda r=ours_rng: r.random(N), lambda r=peer_rng: r.random(N)))
        rows.append((f"Generator.integers(0, 1000, 10^7)", method, f"Generator({peer_name}())",
                     lambda r=ours_rng: r.integers(0, 1000, N),
                     lambda r=peer_rng: r.integers(0, 1000, N)))
    for method in ("PCG64I", "MT64", "FRY4X64", "MT32"):
        bg, raw = lumashuf.BitGenerator(method, seed=1), np.random.PCG64(1)
        rows.append(("next64(10^7)", method, "PCG64().random_raw(10^7)",
                     lambda b=bg: b.next64(N), lambda p=raw: p.random_raw(N)))
    for method in ("MTHYBRID", "PCG64I"):
        x, y = np.arange(float(SHUFFLED)), np.arange(float(SHUFFLED))
        bg, rng = lumashuf.BitGenerator(method, seed=1), G(np.random.PCG64(1))
        rows.append(("randperm of 10^6 float64", method, "Generator(PCG64()).shuffle",
                     lambda b=bg, v=x: lumashuf.randperm(v, b), lambda r=rng, v=y: r.shuffle(v)))
    return rows


def main():
    repetitions = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print(f"numpy {np.__version__}, Python {sys.version.split()[0]}, median of {repetitions}")
    print(f"{'what':<34} {'method':<9} {'ms ours':>8}  {'peer':<28} {'ms peer':>8} {'ratio':>6}")
    for what, method, peer, ours, theirs in cases():
        a, b = medians(ours, theirs, repetitions)
        print(f"{what:<34} {method:<9} {a * 1e3:8.2f}  {peer:<28} {b * 1e3:8.2f} {a / b:6.2f}")


if __name__ == "__main__":
    main()
