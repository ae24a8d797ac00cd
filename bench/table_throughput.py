#!/usr/bin/env python3
"""Table extraction per page and its scaling over processors.

Makes a table-heavy document at bench time with reportlab (every page holds
three ruled tables: a 20 x 5 price list with a cell spanning two columns, a
9 x 4 timetable with a cell spanning two rows, and a 6 x 8 grid of short
numbers), then measures with `vostrel_bench_tables`:

  * the median milliseconds per page of the per-page table job (edge probe,
    collection, table finder, cell text) on one thread, pinned to one
    processor with taskset;
  * pages per second of the whole-document driver under taskset on 1, 2, 4
    and all processors (the driver's pool follows the affinity mask).

Usage:
  cmake -S . -B build-bench -G Ninja -DVOSTREL_BUILD_BENCH=ON -DVOSTREL_BUILD_PYTHON=OFF
  cmake --build build-bench --target vostrel_bench_tables
  /usr/bin/python3 bench/table_throughput.py --exe build-bench/bench/vostrel_bench_tables

Nothing here runs in CI. The machine's load shows in the figures: say so
when quoting them.
"""
import argparse
import json
import os
import random
import subprocess
import sys

WORDS = ("apple pear plum grape melon lemon cherry peach berry mango kiwi lime fig date "
         "north south east west hall room desk floor wing annex lab office").split()


def make_document(path, pages, seed):
    from reportlab import rl_config
    rl_config.invariant = 1
    rl_config.useA85 = 0  # page content under FlateDecode alone, which the reader decodes
    from reportlab.lib import colors
    from reportlab.lib.pagesizes import A4
    from reportlab.platypus import PageBreak, SimpleDocTemplate, Spacer, Table, TableStyle

    rng = random.Random(seed)
    grid = [("FONT", (0, 0), (-1, -1), "Helvetica", 8), ("GRID", (0, 0), (-1, -1), 0.5, colors.black),
            ("TOPPADDING", (0, 0), (-1, -1), 1), ("BOTTOMPADDING", (0, 0), (-1, -1), 1)]
    story = []
    for p in range(pages):
        prices = [["Item", "Qty", "Unit", "Price", "Note"]]
        for _ in range(18):
            prices.append([rng.choice(WORDS).title() + " " + rng.choice(WORDS), str(rng.randint(1, 99)),
                           rng.choice(["kg", "box", "each"]), "%.2f" % rng.uniform(0.1, 99),
                           " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 3)))])
        prices.append(["Total", "", "", "%.2f" % rng.uniform(100, 999), ""])
        times = [["Room", "Day", "From", "To"]]
        for _ in range(8):
            times.append([rng.choice(WORDS).title(), rng.choice(["Mon", "Tue", "Wed", "Thu", "Fri"]),
                          "%d:00" % rng.randint(8, 12), "%d:00" % rng.randint(13, 18)])
        numbers = [[str(rng.randint(0, 9999)) for _ in range(8)] for _ in range(6)]
        story += [Table(prices, style=TableStyle(grid + [("SPAN", (0, 19), (2, 19))])), Spacer(1, 16),
                  Table(times, style=TableStyle(grid + [("SPAN", (0, 1), (0, 2))])), Spacer(1, 16),
                  Table(numbers, style=TableStyle(grid))]
        if p + 1 < pages:
            story.append(PageBreak())
    SimpleDocTemplate(path, pagesize=A4).build(story)


def run(exe, path, cpus, args):
    cmd = ["taskset", "-c", cpus, exe, path] + args
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out.decode())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True, help="path of vostrel_bench_tables")
    ap.add_argument("--workdir", default="/tmp/vostrel-bench")
    ap.add_argument("--pages", type=int, default=60)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()

    os.makedirs(args.workdir, exist_ok=True)
    path = os.path.join(args.workdir, "tables_%d.pdf" % args.pages)
    make_document(path, args.pages, 18)

    cpus = sorted(os.sched_getaffinity(0))
    one = run(args.exe, path, str(cpus[0]), ["--per-page", "--repeat", str(args.repeat)])
    print("%s: %d pages, %d tables, %d cells" % (os.path.basename(path), one["pages"], one["tables"], one["cells"]))
    print("one thread, per page: median %.2f ms, mean %.2f ms, slowest %.2f ms" % (
        one["median_ms_per_page"], one["mean_ms_per_page"], one["max_ms_per_page"]))

    counts = [n for n in (1, 2, 4) if n < len(cpus)] + [len(cpus)]
    base = None
    print("whole document under taskset (median of %d runs):" % args.repeat)
    for n in counts:
        mask = ",".join(str(c) for c in cpus[:n])
        info = run(args.exe, path, mask, ["--repeat", str(args.repeat)])
        rate = info["pages"] / info["median"]
        base = base or rate
        print("  %2d threads: %8.1f pages/s  %6.2f ms/page  x%.2f" % (
            info["threads"], rate, 1000 / rate, rate / base))
    print("load average: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
