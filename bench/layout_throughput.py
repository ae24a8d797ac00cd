#!/usr/bin/env python3
"""The layout roads of the Python module, side by side with the peer a Python
user would pick, per document of the corpus (corpus.py):

  pages    extract_pages alone (the page objects, none of their items)
  walk     extract_pages + every item made, and of every character x0, y0,
           x1, y1, get_text(), fontname and size read
  xml      process_pages + XMLConverter into a BytesIO
  html     process_pages + HTMLConverter into a BytesIO
  text     extract_text (the road the others are held against)

and, for the peer (benchmark only; Debian python3-fitz and mupdf-tools):

  rawdict  fitz: page.get_text("rawdict") on every page + the same walk
  stext    mutool draw -F stext (whole process)
  mhtml    mutool draw -F html (whole process)

Each measurement is a fresh child process pinned with taskset to the first N
usable processors; the figure is the best of --repeat rounds, each round
running every road once, with the peak resident memory of the child (its own
getrusage, or time(1) for mutool). Our roads are timed inside the child from
before `import _vostrel`; mutool is timed as a whole process, less what
taskset and time(1) themselves take.

Usage:
  python3 bench/layout_throughput.py --pymod build/python [--cores 1,2,4,8]
         [--roads pages,walk,xml,html,text,rawdict,stext,mhtml] [--docs a,b] [--repeat 3]
         [--workdir /tmp/vostrel-bench] [--json out.json]

Nothing here runs in CI.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402

CHILD = r"""
import io, json, resource, sys, time
road, path, pymod = sys.argv[1], sys.argv[2], sys.argv[3]
if pymod:
    sys.path.insert(0, pymod)
data = open(path, "rb").read()

def walk_items(items, acc):
    for item in items:
        if type(item).__name__ == "LTChar":
            acc += item.x0 + item.y0 + item.x1 + item.y1 + item.size
            item.get_text(); item.fontname
        elif hasattr(type(item), "__iter__"):
            acc = walk_items(item, acc)
    return acc

t = time.perf_counter()
if road in ("pages", "walk", "xml", "html", "text"):
    import _vostrel as v
    if road == "pages":
        n = len(v.extract_pages(data))
    elif road == "walk":
        pages = v.extract_pages(data)
        n = len(pages)
        for p in pages:
            walk_items(p, 0.0)
    elif road == "text":
        v.extract_text(data)
        n = None
    else:
        pages = v.process_pages(v.PDFDocument(data))
        n = len(pages)
        cls = v.XMLConverter if road == "xml" else v.HTMLConverter
        out = io.BytesIO()
        conv = cls(None, out)
        for p in pages:
            conv._receive_layout(p)
        conv.close()
elif road == "rawdict":
    import fitz
    doc = fitz.open(stream=data, filetype="pdf")
    n = doc.page_count
    acc = 0.0
    for page in doc:
        for block in page.get_text("rawdict")["blocks"]:
            for line in block.get("lines", ()):
                for span in line["spans"]:
                    for c in span["chars"]:
                        x0, y0, x1, y1 = c["bbox"]
                        acc += x0 + y0 + x1 + y1 + span["size"]
                        c["c"]; span["font"]
dt = time.perf_counter() - t
rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": dt, "rss_kib": rss, "pages": n}))
"""

MUTOOL = {"stext": "stext", "mhtml": "html"}


def cpus():
    return sorted(os.sched_getaffinity(0))


def pinned(cmd, ncores):
    return ["taskset", "-c", ",".join(str(c) for c in cpus()[:ncores])] + cmd


def timed_process(cmd, ncores):
    """(wall seconds, peak RSS KiB, exit code) of cmd under time(1) and taskset.

    time(1) gives only the peak: its elapsed time is in hundredths of a
    second, as long as mutool takes on a one-page file.
    """
    fd, rss_file = tempfile.mkstemp(prefix="vostrel-bench-rss-")
    os.close(fd)
    try:
        start = time.perf_counter()
        r = subprocess.run(pinned(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd, ncores),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        secs = time.perf_counter() - start
        with open(rss_file) as f:
            rss = f.read().split()[-1]
    finally:
        os.unlink(rss_file)
    return secs, int(rss), r.returncode


_wrapper_seconds = {}


def wrapper_seconds(ncores):
    """What taskset and time(1) add to a process' wall time: the best of
    ten runs of true(1) under them, taken off mutool's times (so mutool is
    also spared one program start of its own)."""
    if ncores not in _wrapper_seconds:
        _wrapper_seconds[ncores] = min(timed_process(["true"], ncores)[0] for _ in range(10))
    return _wrapper_seconds[ncores]


def run_once(road, path, pymod, ncores):
    if road in MUTOOL:
        secs, rss, rc = timed_process(
            ["mutool", "draw", "-q", "-F", MUTOOL[road], "-o", "/dev/null", path], ncores)
        if rc != 0:
            return None
        return {"seconds": max(secs - wrapper_seconds(ncores), 1e-6), "rss_kib": rss,
                "pages": None}
    r = subprocess.run(pinned([sys.executable, "-c", CHILD, road, path, pymod], ncores),
                       capture_output=True, text=True)
    if r.returncode != 0:
        print("  %s failed: %s" % (road, r.stderr.strip().splitlines()[-1:]), file=sys.stderr)
        return None
    return json.loads(r.stdout.strip().splitlines()[-1])


def npages(path):
    r = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    return int(r.stdout) if r.returncode == 0 else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--pymod", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    ap.add_argument("--cores", default="1")
    ap.add_argument("--roads", default="pages,walk,xml,html,text,rawdict,stext,mhtml")
    ap.add_argument("--docs", default=None)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--workdir", default=os.path.join(tempfile.gettempdir(), "vostrel-bench"))
    ap.add_argument("--json", default=None)
    args = ap.parse_args()

    roads = args.roads.split(",")
    if any(r in MUTOOL for r in roads) and shutil.which("mutool") is None:
        roads = [r for r in roads if r not in MUTOOL]
        corpus.note("mutool missing: stext and mhtml left out")
    cores = [int(c) for c in args.cores.split(",") if int(c) <= len(cpus())]
    only = set(args.docs.split(",")) if args.docs else None
    docs = [d for d in corpus.build(args.workdir, only) if d.name != "two_pages"]
    load = os.getloadavg()
    print("load average %.1f %.1f %.1f; best of %d" % (load + (args.repeat,)))
    results = []
    header = "%-20s %5s %5s" % ("document", "pages", "cores") + "".join("%16s" % r for r in roads)
    print(header + "   (pages/s, peak MB)")
    for d in docs:
        n = npages(d.path)
        for c in cores:
            row = "%-20s %5s %5d" % (d.name[:20], n, c)
            # Rounds over every road in turn: a processor the host slows for a
            # while then weighs on all roads alike, not on one.
            bests = {road: None for road in roads}
            failed = set()
            for _ in range(args.repeat):
                for road in roads:
                    if road in failed:
                        continue
                    got = run_once(road, d.path, args.pymod, c)
                    if got is None:
                        failed.add(road)
                    elif bests[road] is None or got["seconds"] < bests[road]["seconds"]:
                        bests[road] = got
            for road in roads:
                best = None if road in failed else bests[road]
                results.append({"doc": d.name, "producer": d.producer, "pages": n, "cores": c,
                                "road": road, "result": best})
                if best is None or not n:
                    row += "%16s" % "-"
                else:
                    row += "%10.0f %5.0f" % (n / best["seconds"], best["rss_kib"] / 1024)
            print(row, flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
