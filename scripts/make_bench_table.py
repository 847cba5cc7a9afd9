#!/usr/bin/python3
"""Writes the benchmarks' generated table: ROWS rows of an id, a site and
four arm cells padded to WIDTH bytes (the four permuted columns slot1 ...
slot4), written under PATH.partial and renamed when whole. Quoted cells are
present as in real tables: every site is quoted (it holds a comma), and in
every fifth row one arm cell is quoted, with a comma and a doubled quote
inside, so that the shuffle moves quoted cells too.
Usage: scripts/make_bench_table.py ROWS WIDTH PATH"""
import os
import sys

rows, width, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
plain = [("arm-" + a).ljust(width, "x") for a in "ABCD"]
quoted = list(plain)
quoted[1] = '"' + ('arm-B, ""late""').ljust(width, "x") + '"'
plain_cells, quoted_cells = ",".join(plain), ",".join(quoted)
with open(path + ".partial", "w", newline="") as out:
    out.write("id,site,slot1,slot2,slot3,slot4\n")
    chunk = []
    for i in range(rows):
        cells = quoted_cells if i % 5 == 4 else plain_cells
        chunk.append('%07d,"site, %02d",%s\n' % (i, i % 97, cells))
        if len(chunk) == 100000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))
os.replace(path + ".partial", path)
