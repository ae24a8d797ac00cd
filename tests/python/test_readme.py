"""Runs every Python snippet of README.md, so the README cannot drift from the module.

Each snippet runs as written, in a fresh interpreter, in a directory that holds
`paper.pdf` (built below: two pages of text, a ruled table and an image) and
`locked.pdf` (a committed AES-256 file, user password "user").
"""
import os
import re
import shutil
import subprocess
import sys

import pytest

import pdfgen

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
README = os.path.join(ROOT, "README.md")
BUILD_PY = os.environ.get("VOSTREL_BUILD_PYTHON_DIR", os.path.join(ROOT, "build", "python"))


def paper():
    """Page 1: a title, a sentence, a ruled 3 x 2 table and a grey image;
    page 2: one line."""
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] "
             "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Im1 7 0 R >> >> >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>")
    b.set(4, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>")
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    b.set(7, pdfgen.stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8", bytes(range(0, 256, 16))))
    cells = [("Fruit", "Crates"), ("Apples", "12"), ("Pears", "7")]
    ops = ["BT /F1 16 Tf 72 720 Td (Quarterly report) Tj ET",
           "BT /F2 11 Tf 72 700 Td (Sales rose in every region.) Tj ET", "0.5 w"]
    for r, row in enumerate(cells):
        top = 660 - 20 * r
        for c, text in enumerate(row):
            x = 72 + 100 * c
            ops.append("%d %d 100 20 re S" % (x, top - 20))
            ops.append("BT /F2 10 Tf %d %d Td (%s) Tj ET" % (x + 5, top - 14, text))
    ops.append("q 40 0 0 40 400 600 cm /Im1 Do Q")
    b.set(8, pdfgen.stream("", "\n".join(ops)))
    b.set(9, pdfgen.stream("", "BT /F2 12 Tf 72 720 Td (Second page) Tj ET"))
    return b.build()


def snippets():
    """(heading, code) of every ```python block, under the nearest heading above it."""
    text = open(README, encoding="utf-8").read()
    heading, found = "", []
    for m in re.finditer(r"^(#+ [^\n]*)$|^```python\n(.*?)^```$", text, re.M | re.S):
        if m.group(1):
            heading = m.group(1).lstrip("#").strip()
        else:
            found.append((heading, m.group(2)))
    return found


# What each task's snippet prints (pieces of its output, in order).
EXPECTED = {
    "Text": ["Quarterly report", "Fruit", "\x0cSecond page"],
    "Layout objects": ["page 1 (0.0, 0.0, 612.0, 792.0)", " box (72.0, 697.25, 202.218, 732.0)",
                       "  line 'Quarterly report\\n' Helvetica-Bold 16.0 (72.0, 716.0, 84.448",
                       "  line 'Sales rose in every region.\\n' Helvetica 11.0", "  line 'Fruit\\n' Helvetica 10.0",
                       "page 2"],
    "Tables": ["page 0: [[['Fruit', 'Crates'], ['Apples', '12'], ['Pears', '7']]]", "page 1: []",
               "text strategy, page 0: [[['Fruit', 'Crates'], "],
    "Images": ["['Im1_1.bmp']"],
    "XML, HTML or hOCR": ["paper.xml", "paper.html", "paper.hocr"],
    "Low-level objects": ["'Type': /Catalog", "\n2\n(0.0, 0.0, 612.0, 792.0) 0 {", "/Helvetica-Bold",
                          "b'BT /F1 16 Tf"],
    "Pages as they are ready": ["1 Quarterly report", "2 Second page"],
    "Worker threads": ["Quarterly report"],
}

SNIPPETS = snippets()


def test_every_task_has_a_snippet():
    headings = [h for h, _ in SNIPPETS]
    assert sorted(set(headings)) == sorted(EXPECTED) and len(headings) == len(EXPECTED)


@pytest.mark.parametrize("heading, code", SNIPPETS, ids=[h for h, _ in SNIPPETS])
def test_snippet_runs(heading, code, tmp_path):
    (tmp_path / "paper.pdf").write_bytes(paper())
    shutil.copy(os.path.join(ROOT, "tests", "fixtures", "aes256_objstm_cr_tail.pdf"), tmp_path / "locked.pdf")
    # As the README says: the build's module, and python/ for the companion stand-in.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([BUILD_PY, os.path.join(ROOT, "python")]))
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True,
                          text=True, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    at = 0
    for piece in EXPECTED[heading]:
        found = done.stdout.find(piece, at)
        assert found >= 0, (piece, done.stdout)
        at = found + len(piece)
