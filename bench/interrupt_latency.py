#!/usr/bin/env python3
"""Ctrl-C latency of the whole-document calls on one page of 200,000
scattered characters (tests/python/pdfgen.py scattered_chars): the time from
SIGINT to KeyboardInterrupt in the calling process.

For each call it first times one uninterrupted run, then sends SIGINT at
several points spread over that run (interpretation, layout analysis,
grouping, materialisation) and reports the worst and median latency.

Usage:
  PYTHONPATH=build/python python3 bench/interrupt_latency.py [--runs N]

Nothing here runs in CI.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
import pdfgen  # noqa: E402

CALLS = {
    "extract_text": "lambda: _vostrel.extract_text(data)",
    "extract_pages": "lambda: _vostrel.extract_pages(data)",
    "extract_pages_with_images": "lambda: _vostrel.extract_pages_with_images(data, path + '.images')",
    "process_pages": "(lambda doc: lambda: _vostrel.process_pages(doc))(_vostrel.PDFDocument(data))",
}

CHILD = r"""
import sys, time, _vostrel
path = sys.argv[1]
data = open(path, 'rb').read()
call = {CALL}
print("ready", flush=True)
start = time.monotonic()
try:
    call()
    print("finished %.6f" % (time.monotonic() - start))
except KeyboardInterrupt:
    print("interrupted %.6f" % time.monotonic())
"""


def run(code, path, delay):
    p = subprocess.Popen([sys.executable, "-c", code, path], stdout=subprocess.PIPE, text=True,
                         env=dict(os.environ))
    try:
        assert p.stdout.readline().strip() == "ready"
        if delay is not None:
            time.sleep(delay)
            sent = time.monotonic()
            p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=300)
    finally:
        p.kill()
    word, value = out.split()
    if delay is None:
        return float(value)
    return float(value) - sent if word == "interrupted" else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=8, help="signals per call")
    ap.add_argument("--verbose", action="store_true", help="print each signal's latency")
    ap.add_argument("--chars", type=int, default=200000)
    ap.add_argument("--calls", default=",".join(CALLS), help="comma-separated subset")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "scattered.pdf")
        with open(path, "wb") as f:
            f.write(pdfgen.scattered_chars(args.chars))
        print("load average: %.1f" % os.getloadavg()[0])
        print("%-28s %8s %8s %8s" % ("call", "run s", "median s", "worst s"))
        for name, call in CALLS.items():
            if name not in args.calls.split(","):
                continue
            code = CHILD.replace("{CALL}", call)
            whole = run(code, path, None)
            latencies = []
            for i in range(args.runs):
                at = whole * (i + 0.5) / args.runs
                lat = run(code, path, at)
                if lat is not None:
                    latencies.append(lat)
                if args.verbose:
                    print("  signal at %.2f s: %s" % (at, "finished" if lat is None else "%.3f s" % lat))
            if latencies:
                print("%-28s %8.2f %8.3f %8.3f" % (name, whole, statistics.median(latencies), max(latencies)))
            else:
                print("%-28s %8.2f   (finished before every signal)" % (name, whole))


if __name__ == "__main__":
    main()
