#!/usr/bin/env python3
"""Per-call cost of a road on a small document, called in a loop in one
process, side by side with PyMuPDF (Debian python3-fitz, benchmark only):

  --road text (the default)
    ours   _vostrel.extract_text(the file's bytes, read in the call)
    fitz   fitz.open(path), page.get_text() on every page, close
  --road pages
    ours   _vostrel.extract_pages(the file's bytes, read in the call)
    fitz   fitz.open(path), page.get_text("rawdict") on every page, close

Each side runs in a child process of its own, pinned with taskset to one
processor (--cpu -1: not pinned, all processors), with --warmup calls first
and then --calls timed calls. Printed per call: best and median wall time,
CPU time (user + system, less sensitive to a busy machine than wall time),
minor page faults, and the child's peak RSS. The default document is the
corpus' one-page path-heavy form (corpus.py).

Usage:
  /usr/bin/python3 bench/page_call_loop.py --pymod build/python [--calls 200]
         [--road text|pages] [--cpu 0] [--rounds 3] [--workdir /tmp/vostrel-bench]
         [FILE ...]

Nothing here runs in CI.
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402

CHILD = r"""
import json, resource, sys, time
side, path, pymod, warmup, calls = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
road = sys.argv[6]
if pymod:
    sys.path.insert(0, pymod)
if side == "ours":
    import _vostrel as v
    extract = v.extract_text if road == "text" else v.extract_pages
    def call():
        with open(path, "rb") as f:
            return len(extract(f.read()))
else:
    import fitz
    def call():
        n = 0
        doc = fitz.open(path)
        for page in doc:
            n += len(page.get_text() if road == "text" else page.get_text("rawdict")["blocks"])
        doc.close()
        return n
for _ in range(warmup):
    call()
walls = []
r0 = resource.getrusage(resource.RUSAGE_SELF)
for _ in range(calls):
    t = time.perf_counter()
    call()
    walls.append(time.perf_counter() - t)
r1 = resource.getrusage(resource.RUSAGE_SELF)
walls.sort()
cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
print(json.dumps({"best": walls[0], "median": walls[len(walls) // 2], "cpu": cpu / calls,
                  "sys": (r1.ru_stime - r0.ru_stime) / calls,
                  "faults": (r1.ru_minflt - r0.ru_minflt) / calls, "rss_kib": r1.ru_maxrss}))
"""


def run(side, path, pymod, cpu, warmup, calls, road):
    cmd = [sys.executable, "-c", CHILD, side, path, pymod or "", str(warmup), str(calls), road]
    if cpu >= 0:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        print("%s failed: %s" % (side, r.stderr.strip().splitlines()[-1:]), file=sys.stderr)
        return None
    return json.loads(r.stdout.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--pymod", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    ap.add_argument("--workdir", default="/tmp/vostrel-bench")
    ap.add_argument("--calls", type=int, default=200)
    ap.add_argument("--warmup", type=int, default=10)
    ap.add_argument("--rounds", type=int, default=3, help="child runs per side, alternating")
    ap.add_argument("--cpu", type=int, default=sorted(os.sched_getaffinity(0))[0],
                    help="processor to pin to; -1: none")
    ap.add_argument("--road", choices=("text", "pages"), default="text")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()

    files = args.files or [d.path for d in corpus.build(args.workdir, {"path_form"})]
    print("load average at start: %.2f %.2f %.2f" % os.getloadavg())
    print("%-16s %-5s %9s %9s %9s %9s %8s %8s" % ("file", "side", "best ms", "median ms", "cpu ms",
                                                 "sys ms", "faults", "RSS MiB"))
    for path in files:
        best = {}
        for _ in range(args.rounds):
            for side in ("ours", "fitz"):
                res = run(side, os.path.abspath(path), os.path.abspath(args.pymod), args.cpu,
                          args.warmup, args.calls, args.road)
                if res is None:
                    continue
                prev = best.get(side)
                # Keep the round with the least CPU per call: the machine's
                # load only ever adds to it.
                if prev is None or res["cpu"] < prev["cpu"]:
                    best[side] = res
        for side, res in best.items():
            print("%-16s %-5s %9.2f %9.2f %9.2f %9.2f %8.0f %8.1f" % (
                os.path.basename(path)[:16], side, res["best"] * 1e3, res["median"] * 1e3,
                res["cpu"] * 1e3, res["sys"] * 1e3, res["faults"], res["rss_kib"] / 1024))
        if "ours" in best and "fitz" in best:
            print("%-16s ours/fitz: median %.2f, cpu %.2f" % (
                "", best["ours"]["median"] / best["fitz"]["median"],
                best["ours"]["cpu"] / best["fitz"]["cpu"]))


if __name__ == "__main__":
    main()
