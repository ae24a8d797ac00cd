"""Documents written by standard tools (qpdf rewrites with object streams, in
QDF form, linearized and AES-256 encrypted; a pdftocairo re-rendering; a
pdfunite merge) read as the reference tool reads them: page count, media
boxes, page labels and the decoded content streams."""
import base64
import json
import os
import shutil
import subprocess
import sys
import zlib

import pytest

import pdfgen
from _vostrel import NumberTree, PDFDocument, PDFStream

import quorvale.psparser

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
REFERENCE = os.path.join(ROOT, "tests", "core", "document", "reference_pages.py")
FIXTURES = os.path.join(ROOT, "tests", "fixtures")

pytestmark = pytest.mark.skipif(shutil.which("qpdf") is None, reason="qpdf is not installed")


def source_pdf():
    """Nested page tree with inherited and own boxes, Flate contents, a page
    label tree with kids, and an information dictionary."""
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels 20 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 612 792] >>")
    b.set(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 595.5 842] "
             "/Rotate 90 >>")
    b.set(4, "<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>")
    b.set(5, "<< /Type /Page /Parent 3 0 R /MediaBox [10 20 300 400] /Contents 11 0 R >>")
    b.set(6, "<< /Type /Page /Parent 2 0 R /Contents [12 0 R 15 0 R] >>")
    b.set(7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R] /Count 2 >>")
    b.set(8, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 100.25 200] /Contents 13 0 R >>")
    b.set(9, "<< /Type /Page /Parent 7 0 R /Contents 14 0 R >>")
    for i in range(5):
        content = "BT /F1 12 Tf 72 700 Td (page %d) Tj ET\n" % (i + 1)
        content += "".join("%d %d m 100 100 l S\n" % (k, k) for k in range(40))
        b.set(10 + i, pdfgen.stream("/Filter /FlateDecode", zlib.compress(content.encode())))
    b.set(15, pdfgen.stream("", "0 0 m 10 10 l S"))
    b.set(20, "<< /Kids [21 0 R 22 0 R] >>")
    # Start values written out: the reference tool shows the default 1.
    b.set(21, "<< /Limits [0 0] /Nums [0 << /S /r /St 1 >>] >>")
    b.set(22, "<< /Limits [2 4] /Nums [2 << /S /D /P (A-) /St 1 >> 4 << /S /a /St 3 >>] >>")
    b.set(30, "<< /Title (Quarterly report) /Producer (builder) >>")
    b.trailer("/Root 1 0 R /Info 30 0 R")
    return b.build()


def run(*args):
    r = subprocess.run(list(args), capture_output=True)
    # qpdf exits with 3 for warnings.
    assert r.returncode in (0, 3), r.stderr.decode(errors="replace")
    return r.stdout


@pytest.fixture(scope="module")
def variants(tmp_path_factory):
    """(name, path, password) of every file to check."""
    d = tmp_path_factory.mktemp("real")
    src = d / "source.pdf"
    src.write_bytes(source_pdf())
    out = [("source", src, "")]
    for name, args, password in [
        ("objstm", ["--object-streams=generate"], ""),
        ("qdf", ["--qdf", "--object-streams=preserve"], ""),
        ("linearized", ["--linearize", "--object-streams=generate"], ""),
        ("aes256", ["--encrypt", "user", "owner", "256", "--"], "user"),
    ]:
        path = d / (name + ".pdf")
        run("qpdf", *args, str(src), str(path))
        out.append((name, path, password))
    if shutil.which("pdftocairo"):
        path = d / "cairo.pdf"
        run("pdftocairo", "-pdf", str(src), str(path))
        out.append(("cairo", path, ""))
    if shutil.which("pdfunite"):
        path = d / "united.pdf"
        run("pdfunite", str(src), os.path.join(FIXTURES, "multipage.pdf"),
            os.path.join(FIXTURES, "sample.pdf"), str(path))
        out.append(("united", path, ""))
    return out


def reference_pages(path, password):
    lines = run(sys.executable, REFERENCE, str(path), *([password] if password else [])).decode().split("\n")
    boxes = [None if line == "none" else tuple(float(v) for v in line.split()) for line in lines[1:] if line]
    return int(lines[0]), boxes


def qpdf_json(path, password, key):
    args = ["qpdf", "--json=2", "--json-key=" + key] + (["--password=" + password] if password else [])
    return json.loads(run(*args, str(path)))[key]


def contents_objids(doc, page):
    contents = doc.getobj(page.pageid)["Contents"]
    return [ref.objid for ref in (contents if isinstance(contents, list) else [contents])]


def test_variants_are_made(variants):
    names = [n for n, _, _ in variants]
    assert names[:5] == ["source", "objstm", "qdf", "linearized", "aes256"]


@pytest.mark.parametrize("index", range(7))
def test_pages_and_boxes_match_the_reference(variants, index):
    if index >= len(variants):
        pytest.skip("tool not installed")
    name, path, password = variants[index]
    npages, boxes = reference_pages(path, password)
    for doc in (PDFDocument(path.read_bytes(), password), PDFDocument.from_path(str(path), password)):
        pages = doc.get_pages()
        assert doc.page_count() == len(pages) == npages, name
        assert doc.page_mediaboxes() == boxes, name
        assert [p.mediabox for p in pages] == boxes, name
        assert [p.pageid for p in pages] == [doc.get_page(i).pageid for i in range(npages)]


def normalized(value):
    """A label dictionary as qpdf's JSON writes it."""
    if hasattr(value, "resolve"):
        value = value.resolve()
    if isinstance(value, dict):
        return {"/" + k: normalized(v) for k, v in value.items()}
    if isinstance(value, quorvale.psparser.PSLiteral):
        return "/" + value.name.decode()
    if isinstance(value, bytes):
        return "u:" + value.decode()
    return value


@pytest.mark.parametrize("index", range(5))
def test_page_label_tree_matches_the_reference(variants, index):
    name, path, password = variants[index]
    expected = [(e["index"], e["label"]) for e in qpdf_json(path, password, "pagelabels")]
    assert expected == [(0, {"/S": "/r", "/St": 1}), (2, {"/P": "u:A-", "/S": "/D", "/St": 1}),
                        (4, {"/S": "/a", "/St": 3})]
    doc = PDFDocument(path.read_bytes(), password)
    tree = NumberTree(doc.catalog["PageLabels"])
    assert [(k, normalized(v)) for k, v in tree.values] == expected, name
    assert normalized(tree.lookup(2)) == expected[1][1]
    assert doc.get_page_labels() == ["i", "ii", "A-1", "A-2", "c"]


def filtered_streams(path, password):
    """Object number -> the reference tool's decoded stream data."""
    args = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=generalized"]
    objects = json.loads(run(*args, *(["--password=" + password] if password else []), str(path)))["qpdf"][1]
    return {int(key.split()[0][4:]): base64.b64decode(value["stream"]["data"])
            for key, value in objects.items() if "stream" in value and "data" in value["stream"]}


@pytest.mark.parametrize("index", range(7))
def test_content_streams_decode_as_the_reference_does(variants, index):
    if index >= len(variants):
        pytest.skip("tool not installed")
    name, path, password = variants[index]
    doc = PDFDocument(path.read_bytes(), password)
    reference = filtered_streams(path, password)
    objids = [objid for page in doc.get_pages() for objid in contents_objids(doc, page)]
    assert len(objids) >= doc.page_count()
    for objid in objids:
        stream = doc.getobj(objid)
        assert isinstance(stream, PDFStream)
        assert stream.get_data() == reference[objid], (name, objid)
        flate = getattr(stream.attrs.get("Filter"), "name", None) == b"FlateDecode"
        if flate and not password:
            assert zlib.decompress(stream.rawdata) == reference[objid]
    # The same data as the tool's single-object output.
    shown = run("qpdf", *(["--password=" + password] if password else []),
                "--show-object=%d" % objids[-1], "--filtered-stream-data", str(path))
    assert doc.getobj(objids[-1]).get_data() == shown


def test_encrypted_file_needs_its_password(variants):
    _, path, _ = variants[4]
    with pytest.raises(ValueError, match="^Failed to parse PDF: "):
        PDFDocument(path.read_bytes(), "wrong")
    info, = PDFDocument(path.read_bytes(), "owner").info
    assert info["Title"] == b"Quarterly report"
