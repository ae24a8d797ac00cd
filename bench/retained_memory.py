#!/usr/bin/env python3
"""Memory a laid-out page keeps: one page of N painted items of one kind,
made here, handed to extract_pages; printed is the growth of the process'
resident memory while the pages are held (after a collection and a
malloc_trim), per item painted. The pages' item objects are not made;
characters are held in the lines and boxes laid out from them.

Beside it, the growth of the bytes the C allocator counts as in use (its
mallinfo2, mapped chunks included): what the pages hold through it.
Resident memory can be higher when the allocator keeps freed memory of a
worker thread's heap, which malloc_trim does not give back. The count in
use leaves out characters, which live in slabs the module maps itself.

  lines   "x y m x y l S": straight segments
  rects   "x y w h re S": rectangles
  curves  "x y m x y x y x y c S": Bézier segments
  chars   one glyph each, scattered

Usage:
  /usr/bin/python3 bench/retained_memory.py --pymod build/python [--items 200000]
         [--kinds lines,rects,curves,chars]

Nothing here runs in CI.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402

CHILD = r"""
import ctypes, gc, sys
sys.path.insert(0, sys.argv[1])
import _vostrel as v

def rss():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS"):
                return int(line.split()[1]) * 1024

class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]

libc = ctypes.CDLL("libc.so.6")
libc.mallinfo2.restype = MallInfo2

def in_use():
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd

data = open(sys.argv[2], "rb").read()
gc.collect(); libc.malloc_trim(0)
before, used = rss(), in_use()
pages = v.extract_pages(data)
gc.collect(); libc.malloc_trim(0)
print(rss() - before, in_use() - used)
"""


def content(kind, n):
    ops = []
    for i in range(n):
        x, y = (i % 500) * 1.2, (i // 500) % 700 + 0.5
        if kind == "lines":
            ops.append("%.1f %.1f m %.1f %.1f l S" % (x, y, x + 1, y + 0.3))
        elif kind == "rects":
            ops.append("%.1f %.1f 1 0.5 re S" % (x, y))
        elif kind == "curves":
            ops.append("%.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c S"
                       % (x, y, x + 0.3, y + 0.6, x + 0.6, y + 0.6, x + 1, y))
        else:
            ops.append("BT /F1 1 Tf %.1f %.1f Td (%s) Tj ET" % (x, y, chr(65 + i % 26)))
    return zlib.compress("\n".join(ops).encode())


def make_pdf(path, kind, n):
    data = content(kind, n)
    corpus.write_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pymod", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    ap.add_argument("--items", type=int, default=200000)
    ap.add_argument("--kinds", default="lines,rects,curves,chars")
    args = ap.parse_args()
    print("%-8s %9s %12s %10s %14s" % ("kind", "painted", "retained MB", "B/item", "in use B/item"))
    with tempfile.TemporaryDirectory(prefix="vostrel-retained-") as tmp:
        for kind in args.kinds.split(","):
            path = os.path.join(tmp, kind + ".pdf")
            make_pdf(path, kind, args.items)
            out = subprocess.run([sys.executable, "-c", CHILD, os.path.abspath(args.pymod), path],
                                 capture_output=True, text=True, check=True).stdout.split()
            grown, used = int(out[0]), int(out[1])
            print("%-8s %9d %12.1f %10.0f %14.0f" % (kind, args.items, grown / 1e6, grown / args.items,
                                                     used / args.items))


if __name__ == "__main__":
    main()
