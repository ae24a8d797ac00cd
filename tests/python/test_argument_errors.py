"""Calls whose arguments do not bind raise short TypeErrors that name the
function as Python shows it and describe the arguments by type, however big
they are."""
import inspect
import time

import pytest

import _vostrel
from _vostrel import LTAnno, PDFDocument

import pdfgen

DOC = pdfgen.numbered_pages(1)
BIG = bytes(50_000_000)


def message(call):
    with pytest.raises(TypeError) as e:
        call()
    return str(e.value)


def test_a_misspelt_keyword_with_big_data_is_short_and_fast():
    start = time.monotonic()
    text = message(lambda: PDFDocument(BIG, pasword="x"))
    assert time.monotonic() - start < 1.0
    assert len(text) < 300
    assert text.splitlines() == [
        "PDFDocument() got an unexpected keyword argument 'pasword'",
        'Signature: PDFDocument(data, password="", caching=True)',
        "Invoked with: <bytes of 50000000 bytes>, pasword='x'",
    ]
    assert "__init__" not in text and "None" not in text


@pytest.mark.parametrize("call, first_line", [
    (lambda: PDFDocument(), "PDFDocument() missing required argument 'data' (pos 1)"),
    (lambda: PDFDocument(DOC, "", True, 4), "PDFDocument() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: PDFDocument(DOC, data=DOC), "PDFDocument() got multiple values for argument 'data'"),
    (lambda: PDFDocument(DOC).getobj(), "PDFDocument.getobj() missing required argument 'objid' (pos 1)"),
    (lambda: PDFDocument(DOC).getobj(1, 2), "PDFDocument.getobj() takes 1 positional argument but 2 were given"),
    (lambda: PDFDocument(DOC).get_pages(1), "PDFDocument.get_pages() takes 0 positional arguments but 1 was given"),
    (lambda: PDFDocument.from_path(), "PDFDocument.from_path() missing required argument 'path' (pos 1)"),
    (lambda: _vostrel.extract_text(BIG, maxpage=1), "extract_text() got an unexpected keyword argument 'maxpage'"),
    (lambda: _vostrel.repair_pdf(), "repair_pdf() missing required argument 'data' (pos 1)"),
    (lambda: LTAnno("a", x=1), "LTAnno() got an unexpected keyword argument 'x'"),
])
def test_binding_errors_name_the_callable(call, first_line):
    text = message(call)
    assert text.splitlines()[0] == first_line
    assert len(text) < 400


def test_signatures_are_those_inspect_shows():
    text = message(lambda: _vostrel.extract_text(BIG, BIG, nope=[1, 2, 3]))
    assert ("Signature: extract_text" + _vostrel.extract_text.__text_signature__) in text
    assert str(inspect.signature(_vostrel.extract_text)).startswith("(data, password=")
    assert "Invoked with: <bytes of 50000000 bytes>, <bytes of 50000000 bytes>, nope=<list of 3 items>" in text
    text = message(lambda: PDFDocument(DOC).getobj(objid=1, x=2))
    assert "Signature: PDFDocument.getobj(self, objid)" in text


@pytest.mark.parametrize("value, shown", [
    (None, "None"),
    (True, "True"),
    (1.5, "1.5"),
    (-(2 ** 63), str(-(2 ** 63))),
    (2 ** 100, "<int>"),
    ("short", "'short'"),
    ("x" * 33, "<str of 33 characters>"),
    (b"\x00\x01", "b'\\x00\\x01'"),
    (bytearray(3), "<bytearray of 3 bytes>"),
    ({"a": 1}, "<dict of 1 item>"),
    (object(), "<object object>"),
])
def test_arguments_are_described_by_type_or_a_short_repr(value, shown):
    text = message(lambda: _vostrel.repair_pdf(value, value))
    assert text.splitlines()[-1] == "Invoked with: %s, %s" % (shown, shown)


def test_conversion_errors_of_bound_calls_are_unchanged():
    # A call that binds keeps the argument's own conversion message.
    assert message(lambda: PDFDocument(DOC, password=None)).startswith("argument 'password': ")
    assert message(lambda: PDFDocument(DOC).getobj("1")).startswith("argument 'objid': ")
    with pytest.raises(TypeError, match="^data must be a bytes-like object$"):
        PDFDocument("x.pdf")
    assert PDFDocument(data=DOC, password="", caching=False).page_count() == 1
