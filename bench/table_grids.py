#!/usr/bin/env python3
"""Large ruled grids: time and peak memory of one page each.

Writes one-page documents holding an N x N ruled grid (N + 1 full-length
horizontal and N + 1 vertical rules, 6 points apart, as a spreadsheet export
draws them) for N = 600, 1500 and 3000 by default, then runs
`vostrel_bench_tables --per-page --repeat 1` on each, pinned to one
processor, and reports the page's time, the process's wall and processor
time, its peak resident memory and the tables and cells found. On a busy
machine the processor time is the figure to quote. A grid comes out whole when its one table has N x N
cells; a page past the intersection limit gives no table.

Usage:
  cmake -S . -B build-bench -G Ninja -DVOSTREL_BUILD_BENCH=ON -DVOSTREL_BUILD_PYTHON=OFF
  cmake --build build-bench --target vostrel_bench_tables
  /usr/bin/python3 bench/table_grids.py --exe build-bench/bench/vostrel_bench_tables

Nothing here runs in CI. The machine's load shows in the figures.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

STEP = 6  # above the default snap and intersection tolerances (3)
MARGIN = 10


def make_grid(path, n):
    side = n * STEP + 2 * MARGIN
    ops = ["0.2 w"]
    for i in range(n + 1):
        at = MARGIN + i * STEP
        ops.append("%d %d m %d %d l S" % (MARGIN, at, MARGIN + n * STEP, at))
        ops.append("%d %d m %d %d l S" % (at, MARGIN, at, MARGIN + n * STEP))
    content = zlib.compress(("\n".join(ops) + "\n").encode(), 9)
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R >>" % (side, side),
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    corpus.write_pdf(path, objs)


def run(exe, path, cpu):
    start = time.monotonic()
    proc = subprocess.Popen(["taskset", "-c", str(cpu), exe, path, "--per-page", "--repeat", "1"],
                            stdout=subprocess.PIPE)
    out, _ = proc.communicate()
    wall = time.monotonic() - start
    if proc.returncode != 0:
        raise SystemExit("%s failed on %s" % (exe, path))
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return json.loads(out.decode()), wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True, help="path of vostrel_bench_tables")
    ap.add_argument("--workdir", default="/tmp/vostrel-bench")
    ap.add_argument("--sizes", default="600,1500,3000")
    ap.add_argument("--cpu", type=int, default=sorted(os.sched_getaffinity(0))[0])
    args = ap.parse_args()

    os.makedirs(args.workdir, exist_ok=True)
    print("%9s %8s %9s %9s %9s %7s %10s  %s" % ("grid", "file", "page ms", "wall s", "cpu s", "peak MB",
                                                "cells", "whole"))
    for n in (int(s) for s in args.sizes.split(",")):
        path = os.path.join(args.workdir, "grid_%d.pdf" % n)
        make_grid(path, n)
        # Each size in its own child, so that the peak is that size's alone
        # (ru_maxrss of children is the largest child so far).
        child = subprocess.run(
            [sys.executable, __file__, "--exe", args.exe, "--one", path, "--cpu", str(args.cpu)],
            check=True, stdout=subprocess.PIPE)
        info, wall, cpu, peak_kb = json.loads(child.stdout.decode())
        whole = info["tables"] == 1 and info["cells"] == n * n
        print("%9s %7.1fK %9.0f %9.2f %9.2f %7.0f %10d  %s" % (
            "%dx%d" % (n, n), os.path.getsize(path) / 1024, info["max_ms_per_page"], wall, cpu,
            peak_kb / 1024, info["cells"], "yes" if whole else "no (%d tables)" % info["tables"]))
    print("load average: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    if "--one" in sys.argv:
        ap = argparse.ArgumentParser()
        ap.add_argument("--exe", required=True)
        ap.add_argument("--one", required=True)
        ap.add_argument("--cpu", type=int, required=True)
        a = ap.parse_args()
        print(json.dumps(list(run(a.exe, a.one, a.cpu))))
        sys.exit(0)
    sys.exit(main())
