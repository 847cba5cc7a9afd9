"""The distributed shuffle's speed (run by scripts/bench_distributed.sh, not
a test): on the generated table of 1 GB (10^7 rows, four of six columns
permuted), lumahost shuffle in one process, then lumashuf.dask.shuffle_csv
on local clusters of 1, 2 and 4 worker processes, in one run: rounds of
every form in turn, the medians of REPETITIONS rounds, with the page
cache's dirty pages written out before each run (so that no run pays for
the last one's writes). Every output
is compared with lumahost's. Prints the table for docs/distributed.md, with
the load average it ran under, and writes the plot of throughput against
workers as an SVG."""
import argparse
import filecmp
import os
import resource
import statistics
import subprocess
import time

from distributed import Client

import lumashuf.dask

COLUMNS = "slot1,slot2,slot3,slot4"
SEED, METHOD = 20261223, "MT32"
WORKERS = (1, 2, 4)


def loadavg():
    return os.getloadavg()[0]


def fresh(path):
    if os.path.exists(path):
        os.unlink(path)
    os.sync()


def run_lumahost(lumahost, table, out):
    with open(out, "wb") as sink:
        done = subprocess.run(["/usr/bin/time", "-f", "%e %M", lumahost, "--option",
                               f"rngseed={SEED}", "--set", f"OSENV.ZOV_RNG_METHOD={METHOD}",
                               "shuffle", "--columns", COLUMNS, table],
                              stdout=sink, stderr=subprocess.PIPE, text=True, check=True)
    seconds, peak_kb = done.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(peak_kb) * 1024


def worker_peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def run_dask(client, table, out, blocksize):
    start = time.perf_counter()
    report = lumashuf.dask.shuffle_csv(table, out, COLUMNS, SEED, method=METHOD,
                                       blocksize=blocksize, client=client)
    return time.perf_counter() - start, report.parts_redone


def measure(lumahost, table, work, blocksize, repetitions):
    """Every form once per round, in turn, so that the machine's load, which
    others share, falls on all of them alike; the first round, not timed,
    warms the workers up (their first parts load the package's code and
    touch their memory for the first time)."""
    expected = os.path.join(work, "lumahost.csv")
    out = os.path.join(work, "dask.csv")
    clusters = {w: lumashuf.dask.local_cluster(w) for w in WORKERS}
    clients = {w: Client(c) for w, c in clusters.items()}
    try:
        idle = {}
        for w, client in clients.items():
            client.run(lambda: __import__("lumashuf.dask"))
            idle[w] = max(client.run(worker_peak).values())
        times = {form: [] for form in ("lumahost", *WORKERS)}
        peaks, loads, redone = {"lumahost": 0}, [], 0
        for r in range(repetitions + 1):
            fresh(expected)
            loads.append(loadavg())
            seconds, peak = run_lumahost(lumahost, table, expected)
            peaks["lumahost"] = max(peaks["lumahost"], peak)
            if r > 0:
                times["lumahost"].append(seconds)
            for w, client in clients.items():
                fresh(out)
                seconds, again = run_dask(client, table, out, blocksize)
                redone += again
                if r > 0:
                    times[w].append(seconds)
                if r == 0 and not filecmp.cmp(out, expected, shallow=False):
                    raise SystemExit(f"the output on {w} workers is not lumahost's")
        for w, client in clients.items():
            peaks[w] = max(client.run(worker_peak).values())
    finally:
        for client in clients.values():
            client.close()
        for cluster in clusters.values():
            cluster.close()
    return {f: statistics.median(t) for f, t in times.items()}, times, peaks, idle, loads, redone


def svg(points, single, path):
    """Throughput (MB/s) against workers, with lumahost's as a dashed line."""
    width, height, left, bottom, top, right = 480, 300, 60, 40, 20, 20
    top_value = max([single] + [p for _, p in points]) * 1.15
    x_of = lambda w: left + (w - 0.5) / 4.0 * (width - left - right)
    y_of = lambda v: height - bottom - v / top_value * (height - bottom - top)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             'font-family="sans-serif" font-size="12">',
             f'<rect width="{width}" height="{height}" fill="white"/>',
             f'<line x1="{left}" y1="{height - bottom}" x2="{width - right}" y2="{height - bottom}" '
             'stroke="black"/>',
             f'<line x1="{left}" y1="{top}" x2="{left}" y2="{height - bottom}" stroke="black"/>']
    for w in WORKERS:
        parts.append(f'<text x="{x_of(w):.1f}" y="{height - bottom + 16}" '
                     f'text-anchor="middle">{w}</text>')
    step = 10 ** len(str(int(top_value))) / 10
    while top_value / step < 4:
        step /= 2
    v = 0.0
    while v <= top_value:
        parts.append(f'<text x="{left - 6}" y="{y_of(v) + 4:.1f}" text-anchor="end">{v:g}</text>')
        parts.append(f'<line x1="{left}" y1="{y_of(v):.1f}" x2="{width - right}" y2="{y_of(v):.1f}" '
                     'stroke="#ddd"/>')
        v += step
    parts.append(f'<text x="{(left + width - right) / 2}" y="{height - 6}" '
                 'text-anchor="middle">Dask workers</text>')
    parts.append(f'<text x="14" y="{(top + height - bottom) / 2}" text-anchor="middle" '
                 f'transform="rotate(-90 14 {(top + height - bottom) / 2})">MB/s</text>')
    parts.append(f'<line x1="{left}" y1="{y_of(single):.1f}" x2="{width - right}" '
                 f'y2="{y_of(single):.1f}" stroke="#c00" stroke-dasharray="6 4"/>')
    parts.append(f'<text x="{width - right - 4}" y="{y_of(single) - 6:.1f}" text-anchor="end" '
                 f'fill="#c00">lumahost shuffle, one process</text>')
    line = " ".join(f"{x_of(w):.1f},{y_of(p):.1f}" for w, p in points)
    parts.append(f'<polyline points="{line}" fill="none" stroke="#06c" stroke-width="2"/>')
    for w, p in points:
        parts.append(f'<circle cx="{x_of(w):.1f}" cy="{y_of(p):.1f}" r="4" fill="#06c"/>')
        parts.append(f'<text x="{x_of(w) + 8:.1f}" y="{y_of(p) + 14:.1f}">{p:.0f}</text>')
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lumahost", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--work", required=True, help="a folder for the outputs")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--blocksize", default="64MiB")
    parser.add_argument("--svg", help="where to write the plot")
    o = parser.parse_args()
    size = os.stat(o.table).st_size
    megabytes = size / 1e6
    block = lumashuf.dask.parse_block_size(o.blocksize)
    median, times, peaks, idle, loads, redone = measure(o.lumahost, o.table, o.work, o.blocksize,
                                                        o.repetitions)
    single, one_worker = median["lumahost"], median[1]
    print(f"table: {size} bytes, {o.blocksize} blocks ({-(-size // block)} parts), median of "
          f"{o.repetitions} rounds of every form in turn; {os.cpu_count()} cores, load average "
          f"{min(loads):.1f} to {max(loads):.1f} (1 minute) over the rounds"
          + (f"; {redone} parts shuffled again after an extra word" if redone else ""))
    print()
    print("| form | where | seconds | MB/s | time / lumahost | speed-up over 1 worker | "
          "peak RSS per process | of which the run added | all runs, seconds |")
    print("|---|---|---|---|---|---|---|---|---|")
    for form in ("lumahost", *WORKERS):
        seconds, runs = median[form], " ".join(f"{t:.2f}" for t in times[form])
        if form == "lumahost":
            print(f"| lumahost shuffle | 1 process | {seconds:.2f} | {megabytes / seconds:.0f} | 1.00 "
                  f"|  | {peaks[form] / 2**20:.0f} MiB |  | {runs} |")
            continue
        added = peaks[form] - idle[form]
        print(f"| shuffle_csv | {form} worker{'s' if form > 1 else ''} | {seconds:.2f} | "
              f"{megabytes / seconds:.0f} | {seconds / single:.2f} | {one_worker / seconds:.2f} | "
              f"{peaks[form] / 2**20:.0f} MiB | {added / 2**20:.0f} MiB ({added / block:.2f} blocks) "
              f"| {runs} |")
    points = [(w, megabytes / median[w]) for w in WORKERS]
    if o.svg:
        svg(points, megabytes / single, o.svg)


if __name__ == "__main__":
    main()
