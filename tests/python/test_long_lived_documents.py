"""Documents that a long-running program holds: the decode budget bounds one
call, never the document's life, and an open document holds no file
descriptor."""
import os
import subprocess
import sys
import zlib

import pytest

import pdfgen
from _vostrel import PDFDocument, PDFStream

HERE = os.path.dirname(os.path.abspath(__file__))

# The smallest decode budget of a document.
BUDGET = 4 << 30
STREAM_MIB = 200


def zeros_pdf(mib):
    """Object 1: a Flate stream of `mib` MiB of zero bytes (a few hundred KiB
    compressed), made without holding the whole stream in memory."""
    z = zlib.compressobj(9)
    chunk = bytes(1 << 20)
    data = b"".join(z.compress(chunk) for _ in range(mib)) + z.flush()
    b = pdfgen.PdfBuilder()
    b.set(1, pdfgen.stream("/Filter /FlateDecode", data))
    b.set(2, "<< /Type /Catalog /Pages 3 0 R >>")
    b.set(3, "<< /Type /Pages /Kids [] /Count 0 >>")
    return b.trailer("/Root 2 0 R").build()


def test_every_read_of_a_big_stream_is_whole():
    doc = PDFDocument(zeros_pdf(STREAM_MIB), caching=False)
    stream = doc.getobj(1)
    size = STREAM_MIB << 20
    reads = BUDGET // size + 2  # more than one call's budget allows
    for _ in range(reads):
        data = stream.get_data()
        assert len(data) == size and data[-1] == 0
        del data
    # Other calls of the same document still decode too.
    again = PDFStream(stream.attrs, stream.rawdata, doc)
    assert len(again.get_data()) == size


def test_small_streams_read_as_before():
    doc = PDFDocument(pdfgen.PdfBuilder()
                      .set(1, pdfgen.stream("/Filter /FlateDecode", zlib.compress(b"abc" * 1000)))
                      .build())
    s = doc.getobj(1)
    assert s.get_data() == b"abc" * 1000 == s.get_data()
    # No document: the stored bytes.
    assert PDFStream(s.attrs, s.rawdata).get_data() == s.rawdata


MANY_OPEN = r"""
import resource, sys, _vostrel
resource.setrlimit(resource.RLIMIT_NOFILE, (64, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
paths = sys.argv[1:]
docs = [_vostrel.PDFDocument.from_path(paths[i % len(paths)]) for i in range(200)]
with open(paths[0], "rb") as f:  # the program's own files still open
    f.read(1)
print(sum(d.page_count() for d in docs), len(docs[199].get_pages()))
"""


def test_two_hundred_documents_under_64_descriptors(tmp_path):
    paths = []
    for i in range(3):
        p = tmp_path / ("doc%d.pdf" % i)
        p.write_bytes(pdfgen.numbered_pages(i + 1))
        paths.append(str(p))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", MANY_OPEN] + paths, capture_output=True, text=True,
                       env=env, timeout=120)
    assert r.returncode == 0, r.stderr
    # 200 documents of 1, 2 and 3 pages in turn; the last one has 2.
    assert r.stdout.split() == [str(67 * 1 + 67 * 2 + 66 * 3), "2"]


TRUNCATED_DOC = r"""
import os, sys, _vostrel
path, keep = sys.argv[1], int(sys.argv[2])
doc = _vostrel.PDFDocument.from_path(path)
os.truncate(path, keep)
try:
    _vostrel.process_pages(doc)
    print("no error")
except ValueError as e:
    print("error:", e)
"""


@pytest.mark.parametrize("cut", ["a third", "inside the last page"])
def test_a_file_cut_after_opening_gives_the_truncation_error(tmp_path, cut):
    # The descriptor is gone; a cut is still found, and never kills the process.
    path = tmp_path / "cut.pdf"
    data = pdfgen.numbered_pages(300)
    assert len(data) > 3 * 4096
    path.write_bytes(data)
    keep = len(data) // 3 if cut == "a third" else len(data) - 5
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", TRUNCATED_DOC, str(path), str(keep)], capture_output=True,
                       text=True, env=env, timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "error: Failed to process pages: decode error: file truncated while being read"
