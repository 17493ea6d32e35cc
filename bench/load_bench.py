#!/usr/bin/env python3
"""Loading the generated 1,000,000-resident database against its floor and
against other tools, as ratios measured side by side in each round:

  load      TdmMain::LoadTables of the six files (bench_load, in process)
            / Python's csv.reader over ResidentTable.csv (in process)    goal <= 0.3
  memory    peak resident memory of `vorrel-cli check`
            / the six files' bytes                                       goal <= 1.3
  find      `vorrel-cli find PHONE`, end to end
            / `grep -i -c PHONE` over the six files, end to end          goal <= 4
            (and its peak resident memory against the files' bytes)
  floor     reading the six files' bytes, 1 MB at a time (bench_load's
            read_seconds): what no load can beat; each time is also
            given as a multiple of it.

The machine may be shared: every round measures all of them one after the
other, and the summary gives the median with the lowest and highest of the
rounds, so the spread shows the noise.

Usage: load_bench.py DATA_DIR BENCH_LOAD VORREL_CLI [ROUNDS]"""
import csv
import glob
import os
import statistics
import subprocess
import sys
import time

data, bench_load, cli = sys.argv[1:4]
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
files = sorted(glob.glob(os.path.join(data, "*Table.csv")))
file_bytes = sum(os.path.getsize(f) for f in files)
residents = os.path.join(data, "ResidentTable.csv")

# A phone number from the middle of ResidentTable.csv, as it is stored: the
# first resident there that has one (an empty one would time a refused
# command line).
with open(residents, "rb") as f:
    f.seek(os.path.getsize(residents) // 2)
    f.readline()
    phone = ""
    while not phone:
        line = f.readline()
        if not line:
            sys.exit("no resident with a phone number behind the middle of " + residents)
        phone = line.split(b",")[3].strip(b'"').decode("cp1252")


def run(args, keep=True):
    """Wall seconds, peak resident KB and standard output (when kept) of one
    process, which must succeed (for find and grep: must have found something)."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE if keep else subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = proc.stdout.read() if keep else b""
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s ended with exit code %d" % (" ".join(args), proc.returncode))
    return seconds, usage.ru_maxrss, out


def values(out):
    return dict(line.split("=", 1) for line in out.decode().split() if "=" in line)


def python_reader():
    start = time.perf_counter()
    with open(residents, newline="", encoding="cp1252") as f:
        for _ in csv.reader(f):
            pass
    return time.perf_counter() - start


rows = []
for r in range(rounds):
    m = {}
    _, _, out = run([bench_load, data])
    v = values(out)
    m["floor"] = float(v["read_seconds"])
    m["load"] = float(v["load_seconds"])
    _, _, out = run([bench_load, data, "1"])
    m["load1"] = float(values(out)["load_seconds"])
    m["python"] = python_reader()
    _, m["check_kb"], _ = run([cli, "--dir", data, "check"])
    m["find"], m["find_kb"], found = run([cli, "--dir", data, "find", phone])
    m["grep"], _, counts = run(["grep", "-i", "-c", phone] + files)
    m["cat"], _, _ = run(["cat"] + files, keep=False)
    rows.append(m)
    print("round %d: load %.3f s (one thread %.3f s), csv.reader %.3f s, read floor %.3f s; "
          "check %.1f MB peak; find %.3f s (%.1f MB peak), grep %.3f s, cat %.3f s"
          % (r + 1, m["load"], m["load1"], m["python"], m["floor"], m["check_kb"] / 1024, m["find"],
             m["find_kb"] / 1024, m["grep"], m["cat"]),
          flush=True)

print("\n%d residents, six files %.1f MB; find %r: %d line(s), grep counts %s"
      % (int(v["residents"]), file_bytes / 1e6, phone, found.count(b"\n"),
         "+".join(line.rsplit(b":", 1)[1].decode() for line in counts.split())))


def summary(name, ratio, goal=None, unit="x"):
    values = [ratio(m) for m in rows]
    text = "%-46s median %6.2f%s  (lowest %.2f, highest %.2f)" % (name, statistics.median(values), unit, min(values), max(values))
    if goal is not None:
        text += "  goal <= %.1f%s: %s" % (goal, unit, "met" if statistics.median(values) <= goal else "NOT MET")
    print(text)


print("ratios of the same round, %d rounds:" % rounds)
summary("load / csv.reader on ResidentTable.csv", lambda m: m["load"] / m["python"], 0.3)
summary("load on one thread / csv.reader", lambda m: m["load1"] / m["python"])
summary("peak memory of check / the files' bytes", lambda m: m["check_kb"] * 1024 / file_bytes, 1.3)
summary("vorrel-cli find / grep -i -c, end to end", lambda m: m["find"] / m["grep"], 4.0)
summary("peak memory of find / the files' bytes", lambda m: m["find_kb"] * 1024 / file_bytes)
print("distance from the floor (reading the files' bytes, %.1f MB):" % (file_bytes / 1e6))
summary("load / reading the bytes", lambda m: m["load"] / m["floor"])
summary("load on one thread / reading the bytes", lambda m: m["load1"] / m["floor"])
summary("vorrel-cli find / cat of the files, end to end", lambda m: m["find"] / m["cat"])
summary("grep -i -c / cat of the files, end to end", lambda m: m["grep"] / m["cat"])
