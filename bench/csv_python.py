#!/usr/bin/env python3
"""Python's csv module on the six table files of a folder, for comparison:
csv.reader reading them all, then csv.writer with QUOTE_ALL writing the same
rows to a scratch folder. Prints the best of RUNS for each, in seconds:
    reader_seconds=...
    writer_seconds=...
Usage: csv_python.py DIR [RUNS]"""
import csv
import glob
import os
import sys
import tempfile
import time

folder = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
files = sorted(glob.glob(os.path.join(folder, "*Table.csv")))


def read_all():
    t0 = time.perf_counter()
    for name in files:
        with open(name, newline="", encoding="cp1252") as f:
            for _ in csv.reader(f):
                pass
    return time.perf_counter() - t0


best_read = min(read_all() for _ in range(runs))
tables = []
for name in files:
    with open(name, newline="", encoding="cp1252") as f:
        tables.append((os.path.basename(name), list(csv.reader(f))))

with tempfile.TemporaryDirectory() as scratch:
    def write_all():
        t0 = time.perf_counter()
        for name, rows in tables:
            with open(os.path.join(scratch, name), "w", newline="", encoding="cp1252") as f:
                csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
        return time.perf_counter() - t0
    best_write = min(write_all() for _ in range(runs))

print("reader_seconds=%.3f" % best_read)
print("writer_seconds=%.3f" % best_write)
