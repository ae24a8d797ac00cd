"""Damaged files that read as the reference tools read them: cross-reference
offsets that miss their objects (bytes added or removed by an editing tool, a
prefix added in transfer) and integers beyond 64 bits."""
import os
import re
import shutil
import subprocess

import pytest

import pdfgen
from _vostrel import PDFDocument, extract_text

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(os.path.dirname(HERE), "fixtures")


def shifted(pdf, at, erase=0, insert=b""):
    """`pdf` with the bytes [at, at + erase) replaced by `insert`, and only
    the startxref value corrected: every offset its sections give is wrong."""
    m = list(re.finditer(rb"startxref\s+(\d+)", pdf))[-1]
    value = int(m.group(1)) + len(insert) - erase
    pdf = pdf[:m.start(1)] + str(value).encode() + pdf[m.end(1):]
    return pdf[:at] + insert + pdf[at + erase:]


def body_start(pdf):
    """Just after the header lines: where the first object starts."""
    return re.search(rb"\d+ \d+ obj", pdf).start()


def numbered():
    return pdfgen.numbered_pages(4)


@pytest.mark.parametrize("damage", [
    lambda p: shifted(p, body_start(p), insert=b"% a line an editor added\n"),
    lambda p: shifted(p, 0, insert=b"From: someone\r\n\r\n"),
    lambda p: shifted(p, body_start(p) - 6, erase=6),
    lambda p: shifted(p, p.index(b"endobj", len(p) // 2) + 7, insert=b"\r\n" * 5),
], ids=["inserted", "prefix", "removed", "in the middle"])
def test_misplaced_offsets_give_every_page(damage):
    good = numbered()
    bad = damage(good)
    doc = PDFDocument(bad)
    assert doc.xref_fallbacks == [False]  # the table stays; the scan only serves lookups
    assert doc.page_count() == 4
    assert len(doc.get_pages()) == 4
    assert [p.attrs["Contents"] is not None for p in doc.get_pages()] == [True] * 4
    assert extract_text(bad) == extract_text(good)
    assert "Page 3" in extract_text(bad)


def test_sound_offsets_and_a_missing_table_read_as_before():
    good = numbered()
    doc = PDFDocument(good)
    assert doc.xref_fallbacks == [False] and doc.page_count() == 4
    # No table at all: the scan opens it, as always.
    lost = good[:good.rindex(b"xref")] + b"trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n"
    doc = PDFDocument(lost)
    assert doc.xref_fallbacks == [True] and doc.page_count() == 4
    assert extract_text(lost) == extract_text(good)


def fixture_documents():
    names = ["multipage.pdf", "objstm_pdftex.pdf", "tables_calc.pdf", "tables_latex.pdf", "sample.pdf"]
    return [n for n in names if os.path.exists(os.path.join(FIXTURES, n))]


def with_object_streams(data, tmp_path):
    src, out = tmp_path / "src.pdf", tmp_path / "objstm.pdf"
    src.write_bytes(data)
    r = subprocess.run(["qpdf", "--object-streams=generate", str(src), str(out)], capture_output=True)
    assert r.returncode in (0, 3), r.stderr
    return out.read_bytes()


@pytest.mark.parametrize("name", fixture_documents())
@pytest.mark.parametrize("form", ["as made", "cross-reference stream"])
def test_real_documents_with_a_shifted_body(name, form, tmp_path):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        good = f.read()
    if form == "cross-reference stream":
        if shutil.which("qpdf") is None:
            pytest.skip("qpdf is not installed")
        good = with_object_streams(good, tmp_path)
        assert b"/XRef" in good
    expected = extract_text(good)
    assert expected.strip()
    for bad in (shifted(good, body_start(good), insert=b"%" + b"x" * 40 + b"\n"),
                shifted(good, 0, insert=b"\n" * 3)):
        assert extract_text(bad) == expected
        doc = PDFDocument(bad)
        assert doc.page_count() == PDFDocument(good).page_count()


@pytest.mark.parametrize("value, expected", [
    (b"123456789012345678901234567890", 1.2345678901234568e29),
    (b"-99999999999999999999", -1e20),
    (b"9223372036854775808", 9223372036854775808.0),
])
def test_integers_beyond_64_bits_are_reals(value, expected):
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.set(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /PieceInfo " + value +
          b" /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
    b.set(4, pdfgen.stream("", "BT /F1 12 Tf 72 700 Td (Kept) Tj ET"))
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    data = b.build()
    doc = PDFDocument(data)
    pages = doc.get_pages()
    assert len(pages) == 1
    piece = pages[0].attrs["PieceInfo"]
    assert type(piece) is float and piece == expected
    assert extract_text(data).strip() == "Kept"


def test_integers_within_64_bits_stay_integers():
    doc = PDFDocument(pdfgen.PdfBuilder()
                      .set(1, "<< /Type /Catalog /A -9223372036854775808 /B 9223372036854775807 >>").build())
    assert doc.getobj(1)["A"] == -2 ** 63 and type(doc.getobj(1)["A"]) is int
    assert doc.getobj(1)["B"] == 2 ** 63 - 1 and type(doc.getobj(1)["B"]) is int
