"""process_page and process_pages over documents that Python opened."""
import shutil
import subprocess

import pytest

import _vostrel
from _vostrel import LAParams, PDFDocument, TextConverter, XMLConverter
import pdfgen
import ticker
from support import item_values, render


def pages_doc(contents, extra_page_entries=""):
    """A document with one page per content text, page objects 10, 12, 14..."""
    b = pdfgen.PdfBuilder()
    kids = " ".join("%d 0 R" % (10 + 2 * i) for i in range(len(contents)))
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] "
             "/Resources << /Font << /F1 3 0 R >> >> >>" % (kids, len(contents)))
    b.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for i, content in enumerate(contents):
        b.set(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents %d 0 R %s >>" % (11 + 2 * i, extra_page_entries))
        b.set(11 + 2 * i, pdfgen.stream("", content))
    return b.build()


TEXT_AND_BOX = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET 10 10 100 50 re S"
DOC = pages_doc(["BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % i for i in range(3)] + [TEXT_AND_BOX])


def kinds(page):
    return {type(item).__name__ for item in page}


def text_of(pages):
    return render(TextConverter, pages).decode("utf-8")


def test_process_page_analyses_only_with_layout_parameters():
    doc = PDFDocument(DOC)
    page = doc.get_page(3)
    raw = _vostrel.process_page(doc, page)
    assert kinds(raw) == {"LTChar", "LTRect"}
    assert len(raw) == len("Hello world") + 1
    laid_out = _vostrel.process_page(doc, page, LAParams())
    assert kinds(laid_out) == {"LTTextBoxHorizontal", "LTRect"}
    assert text_of([laid_out]) == "Hello world\n\n\x0c"
    assert (raw.bbox, raw.rotate) == (laid_out.bbox, laid_out.rotate) == ((0.0, 0.0, 612.0, 792.0), 0.0)


def test_process_page_numbers_the_page_by_its_object():
    doc = PDFDocument(DOC)
    third = list(doc.get_pages())[2]
    assert third.pageid == 14
    assert _vostrel.process_page(doc, third).pageid == 14
    assert _vostrel.process_page(doc, third, laparams=None).pageid == 14


def test_process_page_lays_out_without_the_user_unit():
    scaled = PDFDocument(pages_doc([TEXT_AND_BOX], "/UserUnit 2"))
    plain = PDFDocument(pages_doc([TEXT_AND_BOX]))
    a = _vostrel.process_page(scaled, scaled.get_page(0), LAParams())
    b = _vostrel.process_page(plain, plain.get_page(0), LAParams())
    assert a.bbox == b.bbox == (0.0, 0.0, 612.0, 792.0)
    assert item_values(a) == item_values(b)


def test_process_page_reads_resources_through_the_document():
    # The font is an indirect object, reached through the document.
    doc = PDFDocument(DOC)
    chars = [c for c in _vostrel.process_page(doc, doc.get_page(0)) if type(c).__name__ == "LTChar"]
    assert "".join(c.get_text() for c in chars) == "Page 0"
    assert chars[0].fontname == "Helvetica"


def test_process_page_leaves_the_objects_unchanged_and_repeats():
    doc = PDFDocument(DOC)
    page = doc.get_page(0)
    first = _vostrel.process_page(doc, page, LAParams())
    second = _vostrel.process_page(doc, page, LAParams())
    assert first is not second and item_values(first) == item_values(second)
    assert page.pageid == 10 and doc.get_page(0).pageid == 10


@pytest.mark.parametrize("call, prefix", [
    (lambda doc, page: _vostrel.process_page(DOC, page), "argument 'doc': "),
    (lambda doc, page: _vostrel.process_page(doc, doc), "argument 'page': "),
    (lambda doc, page: _vostrel.process_page(doc, page, {}), "argument 'laparams': "),
    (lambda doc, page: _vostrel.process_pages(None), "argument 'doc': "),
    (lambda doc, page: _vostrel.process_pages(doc, laparams=1), "argument 'laparams': "),
    (lambda doc, page: _vostrel.process_pages(doc, page), "argument 'laparams': "),
])
def test_argument_errors(call, prefix):
    doc = PDFDocument(DOC)
    with pytest.raises(TypeError, match="^" + prefix):
        call(doc, doc.get_page(0))


def test_bad_boxes_flow_is_refused():
    doc = PDFDocument(DOC)
    bad = LAParams(boxes_flow=float("nan"))
    for call in (lambda: _vostrel.process_page(doc, doc.get_page(0), bad), lambda: _vostrel.process_pages(doc, bad)):
        with pytest.raises(ValueError, match="^boxes_flow should be None, or a number between -1 and \\+1$"):
            call()


def test_half_made_objects_are_refused():
    doc = PDFDocument(DOC)
    with pytest.raises(TypeError, match="^argument 'doc': "):
        _vostrel.process_pages(PDFDocument.__new__(PDFDocument))
    with pytest.raises(TypeError, match="^argument 'page': "):
        _vostrel.process_page(doc, _vostrel.PDFPage.__new__(_vostrel.PDFPage))


def test_process_pages_gives_every_page_in_order_as_extract_pages_does():
    doc = PDFDocument(DOC)
    pages = _vostrel.process_pages(doc)
    assert [p.pageid for p in pages] == [1, 2, 3, 4]
    assert text_of(pages) == _vostrel.extract_text(DOC)
    expected = _vostrel.extract_pages(DOC)
    assert [item_values(p) for p in pages] == [item_values(p) for p in expected]
    flat = _vostrel.process_pages(doc, LAParams(boxes_flow=None))
    assert text_of(flat) == _vostrel.extract_text(DOC, laparams=LAParams(boxes_flow=None))


def test_process_pages_reports_a_broken_page_in_order():
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R >>")
    b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R >>")
    b.set(5, "[0 0 1]")
    data = b.build()
    with pytest.raises(ValueError) as e:
        _vostrel.extract_pages(data)
    message = str(e.value)[len("Failed to extract pages: "):]
    with pytest.raises(ValueError, match="^Failed to process pages: ") as e:
        _vostrel.process_pages(PDFDocument(data))
    assert str(e.value) == "Failed to process pages: " + message


@pytest.fixture(scope="module")
def r6_file(tmp_path_factory):
    if shutil.which("qpdf") is None:
        pytest.skip("qpdf is not installed")
    tmp = tmp_path_factory.mktemp("r6")
    src = tmp / "plain.pdf"
    src.write_bytes(DOC)
    out = tmp / "r6.pdf"
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", str(src), str(out)], check=True)
    data = out.read_bytes()
    assert b"/R 6" in data
    return data


def test_process_pages_uses_the_password_the_document_was_opened_with(r6_file):
    doc = PDFDocument(r6_file, password="user")
    pages = _vostrel.process_pages(doc)
    expected = _vostrel.extract_pages(r6_file, password="user")
    assert [p.pageid for p in pages] == [p.pageid for p in expected]
    assert [item_values(p) for p in pages] == [item_values(p) for p in expected]
    assert text_of(pages) == text_of(expected) == _vostrel.extract_text(DOC)
    page = doc.get_page(3)
    assert text_of([_vostrel.process_page(doc, page, LAParams())]) == "Hello world\n\n\x0c"


def test_process_pages_lets_other_threads_run():
    n = 150
    line = "".join("BT /F1 8 Tf %d %d Td (Some words on a line to lay out) Tj ET\n" % (20 + (k % 3) * 190, 20 + (k // 3) * 10)
                   for k in range(200))
    doc = PDFDocument(pages_doc([line] * n))
    pages, during = ticker.ticks_during(lambda: _vostrel.process_pages(doc))
    assert len(pages) == n
    assert during > 3


def test_signatures_and_docs():
    assert _vostrel.process_page.__text_signature__ == "(doc, page, laparams=None)"
    assert _vostrel.process_pages.__text_signature__ == "(doc, laparams=None)"
    assert _vostrel.process_page.__doc__ == (
        "Process a PDF page and return its layout.\n\nArgs:\n    doc: PDFDocument instance\n"
        "    page: PDFPage to process\n    laparams: Layout analysis parameters\n\nReturns:\n"
        "    LTPage with layout analysis results")
    assert _vostrel.process_pages.__doc__ == (
        "Process all PDF pages and return their layouts.\n\nArgs:\n    doc: PDFDocument instance\n"
        "    laparams: Layout analysis parameters\nReturns:\n    List of LTPage objects")
