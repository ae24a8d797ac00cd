import array
import io
import os

import pytest

import _vostrel
import pdfgen
import ticker
from support import PAGE_SELECTIONS

DOC = pdfgen.numbered_pages(3)


def test_extracts_pages_in_order_with_form_feeds():
    assert _vostrel.extract_text(DOC) == "Page 0\n\n\x0cPage 1\n\n\x0cPage 2\n\n\x0c"


@pytest.mark.parametrize("kwargs, pages", PAGE_SELECTIONS + [
    (dict(caching=False), [0, 1, 2]),
    (dict(laparams=_vostrel.LAParams(boxes_flow=None)), [0, 1, 2]),
])
def test_page_selection(kwargs, pages):
    expected = "".join("Page %d\n\n\x0c" % i for i in pages)
    assert _vostrel.extract_text(DOC, **kwargs) == expected


@pytest.mark.parametrize("make", [
    lambda d: d,
    lambda d: memoryview(d),
    lambda d: bytearray(d),
    lambda d: memoryview(bytearray(d)),
    lambda d: array.array("B", d),
])
def test_every_bytes_like_input(make):
    assert _vostrel.extract_text(make(DOC), maxpages=1) == "Page 0\n\n\x0c"


def test_strided_memoryview_is_copied_in_order():
    doubled = bytes(b for c in DOC for b in (c, 0))
    view = memoryview(doubled)[::2]
    assert _vostrel.extract_text(view, maxpages=1) == "Page 0\n\n\x0c"


@pytest.mark.parametrize("bad", ["text", 12, array.array("i", [1, 2]), None, [1, 2]])
def test_non_bytes_input_is_refused(bad):
    with pytest.raises(TypeError, match="^data must be a bytes-like object$"):
        _vostrel.extract_text(bad)


@pytest.mark.parametrize("kwargs, exc, message", [
    (dict(maxpages=-1), OverflowError, None),
    (dict(maxpages=1.5), TypeError, "argument 'maxpages': "),
    (dict(caching=1), TypeError, "argument 'caching': "),
    (dict(password=b"x"), TypeError, "argument 'password': "),
    (dict(page_numbers="01"), TypeError, "argument 'page_numbers': "),
    (dict(page_numbers=[-1]), OverflowError, None),
    (dict(laparams={}), TypeError, "argument 'laparams': "),
])
def test_argument_errors(kwargs, exc, message):
    with pytest.raises(exc) as e:
        _vostrel.extract_text(DOC, **kwargs)
    if message:
        assert str(e.value).startswith(message)


class ClaimsManyItems:
    def __len__(self):
        return 2 ** 62

    def __getitem__(self, i):
        raise TypeError("no items")


def test_a_sequence_is_read_for_its_items_not_its_length():
    with pytest.raises(TypeError, match="^argument 'page_numbers': no items$"):
        _vostrel.extract_text(DOC, page_numbers=ClaimsManyItems())


def test_argument_errors_come_before_input_is_read():
    with pytest.raises(OverflowError):
        _vostrel.extract_text("not bytes", maxpages=-1)


def test_bad_boxes_flow_is_refused_when_converted():
    for flow in (2.0, 1.0000001, float("nan")):
        with pytest.raises(ValueError, match="^boxes_flow should be None, or a number between -1 and \\+1$"):
            _vostrel.extract_text(DOC, laparams=_vostrel.LAParams(boxes_flow=flow))
    for flow in (-1.0, 1.0):
        _vostrel.extract_text(DOC, laparams=_vostrel.LAParams(boxes_flow=flow))


def test_not_a_pdf_fails_to_parse():
    with pytest.raises(ValueError, match="^Failed to parse PDF: "):
        _vostrel.extract_text(b"hello world, no pdf here")


def test_from_path(tmp_path):
    path = tmp_path / "three.pdf"
    path.write_bytes(DOC)
    assert _vostrel.extract_text_from_path(str(path), page_numbers=[2]) == "Page 2\n\n\x0c"
    with pytest.raises(TypeError, match="^argument 'path': "):
        _vostrel.extract_text_from_path(path)


def test_missing_path_reports_the_os_error(tmp_path):
    with pytest.raises(ValueError) as e:
        _vostrel.extract_text_from_path(str(tmp_path / "missing.pdf"))
    msg = str(e.value)
    assert msg.startswith("Failed to open PDF: ")
    assert msg.endswith(os.strerror(2) + " (os error 2)")


def test_input_stays_alive_while_document_is_used():
    data = bytes(pdfgen.numbered_pages(3))
    text = _vostrel.extract_text(data)
    del data
    assert text.startswith("Page 0")


def test_signatures_and_docs():
    assert _vostrel.extract_text.__text_signature__ == (
        '(data, password="", page_numbers=None, maxpages=0, caching=True, laparams=None)')
    assert _vostrel.extract_text.__doc__ == "Extract text from PDF bytes."
    assert _vostrel.extract_text_from_path.__doc__ == (
        "Extract text from a PDF file path using memory-mapped I/O.")
    assert _vostrel.repair_pdf.__text_signature__ == "(data)"
    assert _vostrel.extract_text.__module__ == "_vostrel"


def test_extract_text_releases_the_gil():
    line = "".join("BT /F1 8 Tf %d %d Td (Some words on a line to lay out) Tj ET\n" % (20 + (k % 3) * 190, 20 + (k // 3) * 10)
                   for k in range(200))
    data = pdfgen.numbered_pages(300, line)
    _, during = ticker.ticks_during(lambda: _vostrel.extract_text(data))
    assert during > 3


def test_repair_pdf_from_bytes_path_and_file(tmp_path):
    broken = pdfgen.PdfBuilder()
    broken.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    broken.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    broken.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] >>")
    data = broken.build()
    path = tmp_path / "b.pdf"
    path.write_bytes(data)
    out_bytes = _vostrel.repair_pdf(data)
    assert isinstance(out_bytes, bytes) and len(out_bytes) == len(data)
    assert b"[612 792 0 0]" not in out_bytes
    assert _vostrel.repair_pdf(str(path)) == out_bytes
    with open(path, "rb") as f:
        assert _vostrel.repair_pdf(f) == out_bytes
    stream = io.BytesIO(b"12345" + data)
    stream.seek(5)
    assert _vostrel.repair_pdf(stream) == out_bytes
    assert stream.tell() == 5
    with pytest.raises(TypeError, match="^expected bytes-like object, file-like object, or path-like$"):
        _vostrel.repair_pdf(str(tmp_path))
    with pytest.raises(TypeError):
        _vostrel.repair_pdf(12)


@pytest.mark.parametrize("scheme", [
    ["40"],
    ["128", "--use-aes=n"],
    ["128", "--use-aes=y"],
    ["256"],
])
def test_encrypted_documents(tmp_path, scheme):
    import shutil
    import subprocess
    if shutil.which("qpdf") is None:
        pytest.skip("qpdf is not installed")
    src = tmp_path / "plain.pdf"
    src.write_bytes(DOC)
    out = tmp_path / "enc.pdf"
    subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", scheme[0], *scheme[1:], "--",
                    str(src), str(out)], check=True)
    data = out.read_bytes()
    expected = "Page 1\n\n\x0c"
    assert _vostrel.extract_text(data, password="user", page_numbers=[1]) == expected
    assert _vostrel.extract_text(data, password="owner", page_numbers=[1]) == expected
    assert _vostrel.extract_text_from_path(str(out), "user", [1]) == expected
    with pytest.raises(ValueError, match="^Failed to parse PDF: "):
        _vostrel.extract_text(data, password="wrong")

    empty = tmp_path / "empty.pdf"
    subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", scheme[0], *scheme[1:], "--",
                    str(src), str(empty)], check=True)
    assert _vostrel.extract_text(empty.read_bytes(), page_numbers=[1]) == expected
