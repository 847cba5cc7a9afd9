#!/usr/bin/python3
"""The report of one run of scripts/bench.sh: the table of every benchmark
beside its peers (ratio ours / peer, below 1 we are faster, with the spread
of the per-round ratios), and with --docs the figures of the documents made
again from that run: the generated blocks of docs/performance.md, the
summary table of README.md, the cost table of docs/cpp-api.md and the
slots of docs/methods.md, each between its markers

    <!-- bench: NAME -->  ...  <!-- /bench -->

which nothing but this script writes. A block whose figures the run did
not measure (a filter left them out) is left as it was.

Usage: scripts/bench_report.py WORK [--docs]
WORK holds what bench.sh gathered: raw.csv (every repetition's row of every
benchmark program), process*.json (hyperfine), shuffle.csv and shuffle.txt
(scripts/bench_shuffle.sh), python.txt (scripts/bench_python.sh) and
meta.txt (the date, processor, core, load and repetitions)."""
import csv
import json
import pathlib
import re
import statistics
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
AGGREGATES = ("_mean", "_median", "_stddev", "_cv")
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def read_results(work):
    """name -> the nanoseconds of each repetition, in the order run."""
    times = {}
    path = work / "raw.csv"
    if not path.exists():
        return times
    with open(path, newline="") as f:
        for row in csv.reader(f):
            if len(row) < 5 or row[0] == "name":
                continue
            name = row[0]
            # Only METHOD/WHAT/WHO names pair; others are read alone.
            if name.count("/") < 2 or name.endswith(AGGREGATES) or (len(row) > 8 and row[8] == "true"):
                continue
            try:
                ns = float(row[2]) * UNITS[row[4]]
            except (ValueError, KeyError):
                continue
            times.setdefault(name, []).append(ns)
    for path in sorted(work.glob("process*.json")):
        for r in json.loads(path.read_text())["results"]:
            who = "ours" if r["command"].startswith("build/") else r["command"]
            times.setdefault("lumahost/randperm_seq_1e6/" + who, []).append(
                statistics.median(r["times"]) * 1e9)
    return times


def split(name):
    part = name.split("/")
    return part[0] + "/" + part[1], "/".join(part[2:])


class Run:
    def __init__(self, work):
        self.times = read_results(work)
        self.meta = {}
        meta = work / "meta.txt"
        if meta.exists():
            for line in meta.read_text().splitlines():
                if "=" in line:
                    k, v = line.split("=", 1)
                    self.meta[k] = v
        self.shuffle = []
        path = work / "shuffle.csv"
        if path.exists():
            with open(path, newline="") as f:
                self.shuffle = list(csv.DictReader(f))
        self.shuffle_text = (work / "shuffle.txt").read_text() if (work / "shuffle.txt").exists() else ""
        self.python_text = (work / "python.txt").read_text() if (work / "python.txt").exists() else ""

    def median(self, name):
        v = self.times.get(name)
        return statistics.median(v) if v else None

    def ratio(self, key, peer, ours="ours"):
        """(median ratio, lowest and highest per-round ratio), or None."""
        a, b = self.times.get(key + "/" + ours), self.times.get(key + "/" + peer)
        if not a or not b:
            return None
        rounds = [x / y for x, y in zip(a, b)]
        return statistics.median(a) / statistics.median(b), min(rounds), max(rounds)

    def rows(self):
        """(key, peer) of every benchmark beside ours, in name order."""
        keys = sorted({split(n)[0] for n in self.times})
        for key in keys:
            peers = sorted(split(n)[1] for n in self.times if split(n)[0] == key and split(n)[1] != "ours")
            if key + "/ours" in self.times and not peers:
                yield key, None
            for p in peers:
                yield key, p

    def shuffle_row(self, size, peer):
        for r in self.shuffle:
            if r["size"] == size and r["peer"] == peer:
                return r
        return None


def fmt_ns(ns):
    return "-" if ns is None else f"{ns:.2f}"


def fmt_r(x):
    """A ratio: two decimals, or two significant digits below 0.1."""
    return f"{x:.2f}" if x >= 0.1 else f"{x:.2g}"


def fmt_ratio(r, spread=True):
    if r is None:
        return "-"
    return f"{fmt_r(r[0])} ({fmt_r(r[1])}-{fmt_r(r[2])})" if spread else fmt_r(r[0])


def table(run):
    lines = [f"{'method':<10} {'slot':<30} {'ns ours':>12} {'peer':<48} {'ns peer':>12} {'ratio (spread)':>20}"]
    for key, peer in run.rows():
        method, slot = key.split("/", 1)
        ours = run.median(key + "/ours")
        if peer is None:
            lines.append(f"{method:<10} {slot:<30} {fmt_ns(ours):>12} {'-':<48} {'-':>12} {'-':>20}")
            continue
        lines.append(f"{method:<10} {slot:<30} {fmt_ns(ours):>12} {peer:<48} "
                     f"{fmt_ns(run.median(key + '/' + peer)):>12} {fmt_ratio(run.ratio(key, peer)):>20}")
    return "\n".join(lines)


# --- The goals of the speed work, each a ratio and its bound.

def goal_rows(run):
    rows = []

    def add(what, peer_label, r, bound):
        if r is None:
            return
        rows.append((what, peer_label, r, bound))

    fy = "Fisher-Yates std::mt19937"
    for n, bound in (("1 number", 3.0), ("10 numbers", 1.5), ("100 numbers", 1.3), ("1e6 numbers", 1.5)):
        add(f"RANDPERM per CALL, {n}", "the same exchanges over an array, std::mt19937 inline",
            run.ratio("RANDPERM/" + n, fy), bound)
    add("RANDPERM per CALL, 1e6 fixed 20-byte texts", "the same over 20-byte records, std::mt19937",
        run.ratio("RANDPERM/1e6 texts of 20", fy + " 20-byte records"), 1.5)
    for size, label in (("100mb", "100 MB"), ("1gb", "1 GB")):
        r = run.shuffle_row(size, "shuf")
        if r:
            add(f"`lumahost shuffle`, {label} (6 columns, 4 permuted, quoted cells)", "`shuf` of the same lines",
                (float(r["ratio"]), float(r["ratio_lo"]), float(r["ratio_hi"])), 1.0)
    for method in ("MT32", "MT64", "PCG64I", "PCG32I", "FRY4X64"):
        for key, peer in run.rows():
            if key.startswith(method + "/Stream::") and peer:
                add(f"{method} `{key.split('/', 1)[1]}`", peer, run.ratio(key, peer), 1.2)
    add("PCG64I stream", "pcg64_once_insecure raw writer",
        run.ratio("PCG64I/stream", "pcg64_once_insecure raw writer"), 1.0)
    add("PCG32I stream", "pcg32_once_insecure raw writer",
        run.ratio("PCG32I/stream", "pcg32_once_insecure raw writer"), 1.0)
    add("PCG64I uniforms in bulk", "pcg64_once_insecure x*2^-64 writer",
        run.ratio("PCG64I/uniforms", "pcg64_once_insecure x*2^-64 writer"), 1.0)
    add("PCG32I uniforms in bulk", "pcg32_once_insecure x*2^-32 writer",
        run.ratio("PCG32I/uniforms", "pcg32_once_insecure x*2^-32 writer"), 1.0)
    add("SUBKEY32 stream", "x -= k raw writer", run.ratio("SUBKEY32/stream", "x -= k raw writer"), 1.0)
    add("RDRAND stream", "_rdrand64_step writer", run.ratio("RDRAND/stream", "_rdrand64_step writer"), 1.5)
    for method in ("MT64", "PCG64I", "FRY4X64"):
        for key, peer in run.rows():
            if re.match(method + r"/fill u(53|64)_", key) and peer:
                add(f"{method} `Stream::{key.split('/', 1)[1]}`", peer, run.ratio(key, peer), 1.1)
    for count in ("1e9", "2^63"):
        add(f"PCG64I advance {count}", "pcg-cpp advance",
            run.ratio(f"PCG64I/advance {count}", "pcg-cpp advance"), 1.2)
    return rows


def goals(run):
    rows = goal_rows(run)
    if not rows:
        return None
    out = ["| what | peer | ratio (spread of the rounds) | goal | |", "|---|---|---|---|---|"]
    for what, peer, r, bound in rows:
        out.append(f"| {what} | {peer} | {fmt_ratio(r)} | <= {bound:g} | {'met' if r[0] <= bound else '**missed**'} |")
    peak = [r for r in run.shuffle if r["peer"] == "peak"]
    for r in peak:
        mb = float(r["ratio_hi"])
        out.append(f"| `lumahost shuffle` peak memory, {r['size'].replace('mb', ' MB').replace('gb', ' GB')} "
                   f"| | {mb:.1f} MB (highest of the rounds) | <= 16 MB | {'met' if mb <= 16 else '**missed**'} |")
    return "\n".join(out)


# --- The blocks of the documents.

def run_line(run):
    m = run.meta
    if not m:
        return None
    return (f"One run of `scripts/bench.sh {m.get('arguments', '')}`".rstrip() +
            f" on {m.get('date', '?')}: {m.get('processor', '?')}, core {m.get('core', '?')}, "
            f"{m.get('repetitions', '?')} rounds, load average {m.get('load_before', '?')} before "
            f"and {m.get('load_after', '?')} after, on {m.get('cores', '?')} cores.")


def code(text):
    return "```\n" + text.rstrip("\n") + "\n```" if text else None


def select(run, prefix):
    keep = [(k, p) for k, p in run.rows() if k.startswith(prefix) or re.match(prefix, k)]
    if not keep:
        return None
    sub = Run.__new__(Run)
    sub.times = {n: v for n, v in run.times.items() if any(n.startswith(k + "/") for k, _ in keep)}
    return table(sub)


def advance_table(run):
    counts = ["1e3", "1e6", "1e9", "2^63"]
    order = ["MT32", "MT64", "FRY4X64", "FRY2X64", "FRY2X32", "XOR64", "XOR128", "XOR1024", "XOR4096",
             "XORGENS", "PCG64I", "PCG32I", "MH3", "SUBKEY32", "SUBKEY64", "RANUNI"]
    methods = []
    for name in run.times:
        m = re.match(r"([A-Z0-9]+)/advance (\S+)( scalar)?/ours$", name)
        if m and m.group(1) not in methods:
            methods.append(m.group(1))
    if not methods:
        return None
    methods.sort(key=lambda m: order.index(m) if m in order else len(order))

    def shown(ns):
        if ns is None:
            return ""
        return f"{ns / 1e6:.2f} ms" if ns >= 1e6 else f"{ns / 1e3:.2f} us" if ns >= 1e3 else f"{ns:.0f} ns"

    out = ["| method | " + " | ".join(counts) + " | 2^63, scalar path |", "|---" * 6 + "|"]
    for m in methods:
        cells = [shown(run.median(f"{m}/advance {c}/ours")) for c in counts]
        cells.append(shown(run.median(f"{m}/advance 2^63 scalar/ours")))
        out.append(f"| {m} | " + " | ".join(cells) + " |")
    peers = ["| count | ours | peer | ratio (spread) |", "|---|---|---|---|"]
    for key, peer in run.rows():
        if "/advance " in key and peer:
            peers.append(f"| {key.replace('/advance ', ' ')} | {shown(run.median(key + '/ours'))} | {peer}: "
                         f"{shown(run.median(key + '/' + peer))} | {fmt_ratio(run.ratio(key, peer))} |")
    return "\n".join(out) + "\n\nThe peers, in the same run:\n\n" + "\n".join(peers)


def shuffle_table(run):
    if not run.shuffle:
        return None
    out = ["| table | peer | s ours (lowest-highest) | MB/s | s peer | ratio (spread) |", "|---|---|---|---|---|---|"]
    for r in run.shuffle:
        if r["peer"] == "peak":
            continue
        peer = {"shuf": "`shuf` (whole lines)", "python": "Python csv + random.shuffle"}.get(r["peer"], r["peer"])
        out.append(f"| {r['size'].replace('mb', ' MB').replace('gb', ' GB')} | {peer} | "
                   f"{float(r['ours']):.2f} ({float(r['ours_lo']):.2f}-{float(r['ours_hi']):.2f}) | "
                   f"{float(r['mbps']):.0f} | {float(r['peer_s']):.2f} ({float(r['peer_lo']):.2f}-{float(r['peer_hi']):.2f}) | "
                   f"{float(r['ratio']):.2f} ({float(r['ratio_lo']):.2f}-{float(r['ratio_hi']):.2f}) |")
    for r in run.shuffle:
        if r["peer"] == "peak":
            out.append(f"| {r['size'].replace('mb', ' MB').replace('gb', ' GB')} | peak memory of lumahost | "
                       f"{float(r['ratio']):.1f} MB (highest {float(r['ratio_hi']):.1f} MB) | | | |")
    return "\n".join(out)


def cost_table(run):
    """The single calls of the C++ package, for docs/cpp-api.md."""
    rows = [(k, p) for k, p in run.rows() if "/Stream::" in k and p]
    if not rows:
        return None
    out = ["| method | call | ns a call | the inline peer | ns | ratio |", "|---|---|---|---|---|---|"]
    for key, peer in rows:
        method, call = key.split("/", 1)
        out.append(f"| {method} | `{call}` | {fmt_ns(run.median(key + '/ours'))} | {peer} | "
                   f"{fmt_ns(run.median(key + '/' + peer))} | {fmt_ratio(run.ratio(key, peer), False)} |")
    return "\n".join(out)


def slot_table(run):
    """docs/methods.md: one native draw through the slot of every method."""
    rows = []
    for key, peer in run.rows():
        method, what = key.split("/", 1)
        if what not in ("next64", "next32") or not peer:
            continue
        if not (peer.endswith("by pointer") or peer == "raw instruction"):
            continue
        if method == "XOR128" and "keeping the sum" in peer:
            continue
        if method == "RDRAND" and what == "next32":
            continue
        ours = run.median(key + "/ours")
        rows.append((ours, method, what, peer.replace(" by pointer", ""), run.ratio(key, peer)))
    if not rows:
        return None
    rows.sort()
    # The twisters' three seedings draw alike: one row names them all, as
    # the guide's test of the methods' places wants one row a method.
    shown = {"MT32": "MT32 (MT1998, MTHYBRID alike)"}
    out = ["| method | ns per draw | draw and peer | ratio |", "|---|---|---|---|"]
    for ours, method, what, peer, r in rows:
        out.append(f"| {shown.get(method, method)} | {ours:.2f} | `{what}`, {peer} | {fmt_ratio(r, False)} |")
    return "\n".join(out)


def spread_of(run, pairs):
    """The lowest and highest median ratio of the pairs measured, as text."""
    found = [run.ratio(k, p) for k, p in pairs]
    found = [r[0] for r in found if r]
    if not found:
        return None
    lo, hi = min(found), max(found)
    return fmt_r(lo) if fmt_r(lo) == fmt_r(hi) else f"{fmt_r(lo)}-{fmt_r(hi)}"


def each(run, pairs):
    found = [run.ratio(k, p) for k, p in pairs]
    if not all(found):
        return None
    return " / ".join(fmt_r(r[0]) for r in found)


def summary(run):
    """README's summary table."""
    fy = "Fisher-Yates std::mt19937"
    rows = []

    def add(what, peer, value):
        if value:
            rows.append(f"| {what} | {peer} | {value} |")

    add("RANDPERM per CALL, 1 / 10 / 100 numbers", "the same exchanges over an array, `std::mt19937` inline",
        each(run, [("RANDPERM/1 number", fy), ("RANDPERM/10 numbers", fy), ("RANDPERM/100 numbers", fy)]))
    add("RANDPERM, 10^6 numbers / 10^6 fixed 20-byte texts", "the same (over 20-byte records)",
        each(run, [("RANDPERM/1e6 numbers", fy), ("RANDPERM/1e6 texts of 20", fy + " 20-byte records")]))
    shuf = [run.shuffle_row(s, "shuf") for s in ("100mb", "1gb")]
    if all(shuf):
        add("`lumahost shuffle` of 100 MB / 1 GB (peak memory under 16 MB)", "`shuf` of the same lines",
            " / ".join(f"{float(r['ratio']):.2f}" for r in shuf))
    add("`lumahost randperm --seq 1000000 --quiet`", "`shuf -i 1-1000000`",
        each(run, [("lumahost/randperm_seq_1e6", "shuf -i 1-1000000")]))
    single = [(k, p) for k, p in run.rows() if "/Stream::" in k and p]
    add("C++ `Stream` single draws: `next32`, `next64`, `uniform()`, `uniform(slot)` of MT32, MT64, "
        "PCG64I, PCG32I, FRY4X64", "the inline peers (`std::mt19937`, pcg-cpp, Random123, "
        "`generate_canonical`)", spread_of(run, single))
    add("MT32 `next32` / MT64 `next64` through the slot", "`std::mt19937` / `std::mt19937_64` by pointer",
        each(run, [("MT32/next32", "std::mt19937 by pointer"), ("MT64/next64", "std::mt19937_64 by pointer")]))
    add("`lumahost stream`, FRY4X64 / FRY2X64 / FRY2X32", "Random123's block writer",
        each(run, [(f"{m}/stream", f"Random123 threefry{t}_20 block writer")
                   for m, t in (("FRY4X64", "4x64"), ("FRY2X64", "2x64"), ("FRY2X32", "2x32"))]))
    add("`lumahost stream`, MT32 / MT64", "`std::mt19937` / `std::mt19937_64` raw writer",
        each(run, [("MT32/stream", "std::mt19937 raw writer"), ("MT64/stream", "std::mt19937_64 raw writer")]))
    add("`lumahost stream`, PCG64I / PCG32I / SUBKEY32 / RDRAND", "the same algorithm's writer",
        each(run, [("PCG64I/stream", "pcg64_once_insecure raw writer"),
                   ("PCG32I/stream", "pcg32_once_insecure raw writer"),
                   ("SUBKEY32/stream", "x -= k raw writer"), ("RDRAND/stream", "_rdrand64_step writer")]))
    others = [(k, p) for k, p in run.rows()
              if k.endswith("/stream") and p and p.endswith("raw writer")
              and k.split("/")[0] in ("XOR64", "XOR128", "XOR1024", "XOR4096", "XORGENS", "MH3", "RANUNI", "SUBKEY64")]
    add("`lumahost stream`, every other method", "the same algorithm's raw writer", spread_of(run, others))
    add("C++ `Stream::fill` of u53 and u64 conversions (MT64, PCG64I, FRY4X64)", "the peer's words converted inline",
        spread_of(run, [(k, p) for k, p in run.rows() if re.search(r"/fill u(53|64)_", k) and p]))
    conversions = [(k, p) for k, p in run.rows() if re.match(r"splitmix64/u(32|53|64)_[a-z_]+$", k) and p]
    add("u32_*, u53_*, u64_* conversions", "`(x >> 11) * 2^-53`, `x * 2^-32`", spread_of(run, conversions))
    add("`uniform_full`", "`(x >> 11) * 2^-53`", spread_of(run, [(k, p) for k, p in run.rows()
                                                                  if k == "splitmix64/uniform_full" and p]))
    add("advancing MT32 / MT64 by 10^9 words", "`std::mt19937` / `std::mt19937_64` `discard`",
        each(run, [("MT32/advance 1e9", "std::mt19937 discard"), ("MT64/advance 1e9", "std::mt19937_64 discard")]))
    add("PCG64I `advance` by 10^9 / 2^63 words", "pcg-cpp's `advance`",
        each(run, [("PCG64I/advance 1e9", "pcg-cpp advance"), ("PCG64I/advance 2^63", "pcg-cpp advance")]))
    if not rows:
        return None
    return "| what | peer | ratio |\n|---|---|---|\n" + "\n".join(rows)


def replace_blocks(path, blocks):
    text = path.read_text()
    for name, body in blocks.items():
        if body is None:
            continue
        pattern = re.compile(r"(<!-- bench: " + re.escape(name) + r" -->\n).*?(<!-- /bench -->)", re.S)
        if not pattern.search(text):
            print(f"bench_report.py: {path.relative_to(ROOT)} has no block {name}", file=sys.stderr)
            continue
        text = pattern.sub(lambda m: m.group(1) + body.rstrip("\n") + "\n" + m.group(2), text)
    path.write_text(text)


def main():
    args = [a for a in sys.argv[1:] if a != "--docs"]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    run = Run(pathlib.Path(args[0]))
    if run.times:
        print(table(run))
    g = goals(run)
    if g:
        print("\nGoals:\n" + g)
    if "--docs" in sys.argv:
        line = run_line(run)
        replace_blocks(ROOT / "docs/performance.md", {
            "run": line,
            "goals": g,
            "table": code(table(run)) if run.times else None,
            "process": code(select(run, "lumahost/")),
            "shuffle": shuffle_table(run),
            "advance": advance_table(run),
            "cpp": code(select(run, r"(MT64|MT32|FRY4X64|PCG64I|PCG32I|XOR1024|MH3)/(fill|std::shuffle|Stream::)")),
            "python": code(run.python_text),
        })
        replace_blocks(ROOT / "README.md", {"summary": summary(run), "run": line})
        replace_blocks(ROOT / "docs/cpp-api.md", {"costs": cost_table(run), "run": line})
        replace_blocks(ROOT / "docs/methods.md", {"slots": slot_table(run), "run": line})
    return 0


if __name__ == "__main__":
    sys.exit(main())
