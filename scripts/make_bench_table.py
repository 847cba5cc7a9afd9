#!/usr/bin/python3
"""Writes the benchmarks' generated table: ROWS rows of an id, a site and
four arm cells padded to WIDTH bytes (the four permuted columns slot1 ...
slot4), written under PATH.partial and renamed when whole.
Usage: scripts/make_bench_table.py ROWS WIDTH PATH"""
import os
import sys

rows, width, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
with open(path + ".partial", "w", newline="") as out:
    out.write("id,site,slot1,slot2,slot3,slot4\n")
    cells = ",".join(("arm-" + a).ljust(width, "x") for a in "ABCD")
    chunk = []
    for i in range(rows):
        chunk.append("%07d,site-%02d,%s\n" % (i, i % 97, cells))
        if len(chunk) == 100000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))
os.replace(path + ".partial", path)
