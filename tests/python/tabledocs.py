"""Documents and helpers shared by the table and stream tests."""
import os
import subprocess
import sys
import time

import _vostrel
import pdfgen

# A US-letter page: the page box (top-based) and the media box.
BOX = (0, 0, 612, 792)
GEOMETRY = (BOX, BOX, 0.0, False)

# A ruled 2 x 2 grid with one word in its top-left cell.
RULED = ("0.5 w 100 700 m 300 700 l S 100 650 m 300 650 l S 100 600 m 300 600 l S "
         "100 700 m 100 600 l S 200 700 m 200 600 l S 300 700 m 300 600 l S "
         "BT /F1 10 Tf 110 680 Td (Cell) Tj ET")
RULED_TABLES = [[["Cell", ""], ["", ""]]]
# The same word without any rule.
TEXT_ONLY = "BT /F1 10 Tf 110 680 Td (Cell) Tj ET"


def pages_pdf(contents, broken=()):
    """One page per content stream (equal contents share one stream object);
    the pages at the `broken` indices have no media box, so fetching them
    fails."""
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    streams = {}
    for content in contents:
        if content not in streams:
            streams[content] = b.add_stream("", content)
    kids = []
    for i, content in enumerate(contents):
        box = "" if i in broken else "/MediaBox [0 0 612 792] "
        kids.append("%d 0 R" % b.add("<< /Type /Page /Parent 2 0 R %s/Contents %d 0 R "
                                     "/Resources << /Font << /F1 3 0 R >> >> >>" % (box, streams[content])))
    b.set(2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(contents)))
    return b.build()


def text_pages(n, broken=()):
    """n pages, page i showing "Page i"."""
    return pages_pdf(["BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % i for i in range(n)], broken)


def heavy_grid(n=100):
    """A ruled n x n grid with a character in every cell: a page that takes
    the table finder a while (about a tenth of a second at n = 100)."""
    step = 560 // n
    ops = ["0.5 w"]
    hi = 20 + n * step
    for k in range(n + 1):
        p = 20 + k * step
        ops.append("20 %d m %d %d l S %d 20 m %d %d l S" % (p, hi, p, p, p, hi))
    ops.append("BT /F1 4 Tf")
    for r in range(n):
        for c in range(n):
            ops.append("1 0 0 1 %d %d Tm (x) Tj" % (22 + c * step, 22 + r * step))
    ops.append("ET")
    return " ".join(ops)


def native_threads():
    return len(os.listdir("/proc/self/task"))


def run_python(code, timeout=120):
    """Runs `code` in a new interpreter that imports _vostrel and these test
    helpers the way the tests do; (return code, stdout, stderr)."""
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(_vostrel.__file__), here]))
    r = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout, r.stderr


def threads_fall_to(level, timeout=60.0):
    """Whether the process's native thread count comes down to `level` within
    `timeout` seconds (threads of streams end on their own after a stop)."""
    deadline = time.monotonic() + timeout
    while True:
        if native_threads() <= level:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)


FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures")


def expected_fixture_tables():
    """{file name: tables of page 1} from tables_expected.txt."""
    out = {}
    current = None
    with open(os.path.join(FIXTURES, "tables_expected.txt"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("== "):
                name = line.split()[1]
                current = []
                out.setdefault(name, []).append(current)
                continue
            current.append([None if c.strip() == "(none)" else c.strip() for c in line.split("|")])
    return out


def one_line(tables):
    """Cell texts with their words joined by one space, as the expectations
    write them."""
    return [[[None if c is None else " ".join(c.split()) for c in row] for row in t] for t in tables]
