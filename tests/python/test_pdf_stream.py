import decimal
import sys
import zlib

import pytest

import _vostrel
from _vostrel import KWD, LIT, PDFStream


def test_plain_stream_members():
    s = PDFStream({}, b"abc")
    assert repr(s) == "PDFStream(3 bytes)"
    assert s.rawdata == s.get_rawdata() == s.get_data() == b"abc"
    assert s.decipher is None
    assert s.rawdata is not s.rawdata  # a new copy on every read


def test_str_rawdata_is_stored_as_utf8():
    s = PDFStream({}, "a\u00e9")
    assert repr(s) == "PDFStream(3 bytes)" and s.rawdata == b"a\xc3\xa9"


def test_attrs_is_the_callers_dict_and_decoding_ignores_later_changes():
    compressed = zlib.compress(b"hello")
    attrs = {"Length": len(compressed)}
    s = PDFStream(attrs, compressed)
    assert s.attrs is attrs
    attrs["Filter"] = LIT("FlateDecode")
    assert s.get_data() == compressed
    # Without a document no filter is applied even when the stream names one.
    assert PDFStream({"Filter": LIT("FlateDecode")}, compressed).get_data() == compressed


def test_doc_is_held_unchecked_and_get_data_needs_a_document():
    s = PDFStream({}, b"abc", 42)
    assert s.rawdata == b"abc"
    with pytest.raises(TypeError, match="PDFDocument"):
        s.get_data()
    assert PDFStream({}, b"abc", doc=None).get_data() == b"abc"


@pytest.mark.parametrize("args, error, message", [
    (([], b""), TypeError, "argument 'attrs': "),
    (({}, bytearray(b"x")), TypeError, "rawdata must be bytes or str"),
    (({}, memoryview(b"x")), TypeError, "rawdata must be bytes or str"),
    (({}, "\udc80"), TypeError, "rawdata must be bytes or str"),
    (({1: 2}, b""), TypeError, "'int' object cannot be converted"),
    # The attribute values are converted before rawdata is looked at.
    (({"A": object()}, bytearray()), TypeError, "unsupported PDF object type"),
])
def test_constructor_errors(args, error, message):
    with pytest.raises(error) as e:
        PDFStream(*args)
    assert str(e.value).startswith(message)


class Named:
    def __init__(self, name):
        self.name = name


class Index:
    def __index__(self):
        return 7


ACCEPTED = [
    None, True, 0, -2**63, 2**63, 2**64, 3.0, float("nan"), Index(), decimal.Decimal("1.5"),
    b"bytes", LIT("Name"), KWD("BT"), Named("x"), Named(b"\xff"),
    "str", "\u00e9", {"nested": {"deep": [1, 2.5, None]}}, [1, "x"], (1,), bytearray(b"ab"),
    memoryview(b"ab"), range(3), PDFStream({"A": 1}, b"inner"),
]


@pytest.mark.parametrize("value", ACCEPTED, ids=lambda v: type(v).__name__)
def test_attribute_values_that_convert(value):
    PDFStream({"V": value}, b"")


def test_companion_literals_and_file_objects_count_as_names(tmp_path):
    from quorvale.psparser import PSLiteral
    path = tmp_path / "f.bin"
    path.write_bytes(b"")
    with open(path, "rb") as f:
        PDFStream({"A": PSLiteral(b"Font"), "B": f}, b"")


def self_list():
    items = []
    items.append(items)
    return items


def self_dict():
    d = {}
    d["d"] = d
    return d


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


@pytest.mark.parametrize("value, error, message", [
    (object(), TypeError, "unsupported PDF object type"),
    ({1, 2}, TypeError, "unsupported PDF object type"),
    (10**400, TypeError, "unsupported PDF object type"),
    (1 + 2j, TypeError, "unsupported PDF object type"),
    ("\udc80", TypeError, "unsupported PDF object type"),
    (["ok", "\ud800x"], TypeError, "unsupported PDF object type"),
    (Named(3), TypeError, "unsupported PDF object type"),
    ({"k": object()}, TypeError, "unsupported PDF object type"),
    ({1: "v"}, TypeError, "'int' object cannot be converted"),
    (self_list(), RecursionError, ""),
    (self_dict(), RecursionError, ""),
    (nested(100000), RecursionError, ""),
], ids=lambda v: type(v).__name__ if not isinstance(v, str) else None)
def test_attribute_values_that_do_not_convert(value, error, message):
    with pytest.raises(error) as e:
        PDFStream({"V": value}, b"")
    assert str(e.value).startswith(message)


def test_deep_nesting_fails_cleanly_even_with_a_raised_recursion_limit():
    deep = nested(100000)
    old = sys.getrecursionlimit()
    sys.setrecursionlimit(1000000)
    try:
        with pytest.raises(RecursionError):
            PDFStream({"V": deep}, b"")
    finally:
        sys.setrecursionlimit(old)


def test_class_docs_and_signature():
    assert PDFStream.__doc__ == "PDF Stream - dictionary attributes + binary data."
    assert PDFStream.__text_signature__ == "(attrs, rawdata, doc=None)"
    assert PDFStream.__module__ == "_vostrel"
    assert _vostrel.PDFStream is PDFStream


def test_reference_cycles_through_a_stream_are_collected():
    import gc
    import weakref

    class Doc:
        pass

    attrs = {}
    in_attrs = PDFStream(attrs, b"")
    attrs["self"] = in_attrs
    doc = Doc()
    in_doc = PDFStream({}, b"", doc)
    doc.cached = in_doc
    refs = [weakref.ref(in_attrs), weakref.ref(in_doc)]
    del attrs, in_attrs, doc, in_doc
    gc.collect()
    assert [r() for r in refs] == [None, None]


def test_instances_whose_init_never_ran_are_not_read():
    import gc
    blank = PDFStream.__new__(PDFStream)
    with pytest.raises(TypeError, match="unsupported PDF object type"):
        PDFStream({"V": blank}, b"")
    cycle = [blank]
    cycle.append(cycle)
    del cycle, blank
    gc.collect()
