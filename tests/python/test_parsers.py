"""PSBaseParser, PSStackParser and PDFParser over bytes, paths and file
objects, with the companion package's exceptions."""
import io
import sys

import pytest

import _vostrel
from _vostrel import KWD, LIT, PDFParser, PSBaseParser, PSStackParser

import quorvale.pdftypes
import quorvale.psexceptions
from quorvale.psexceptions import PSEOF, PSSyntaxError


def tokens(parser, next_item):
    out = []
    with pytest.raises(PSEOF, match="^Unexpected EOF$"):
        while True:
            out.append(next_item(parser))
    return out


def test_base_parser_tokens():
    p = PSBaseParser(b"/Name 12 (s)")
    assert tokens(p, PSBaseParser.nexttoken) == [(0, LIT("Name")), (6, 12), (9, b"s")]
    assert p.nexttoken.__self__ is p
    with pytest.raises(PSEOF):  # the end stays the end
        p.nexttoken()
    pos, first = PSBaseParser(b"  [").nexttoken()
    assert pos == 2 and first is _vostrel.KEYWORD_ARRAY_BEGIN


@pytest.mark.parametrize("data, expected", [
    (b"1 -2.5 true /A#42 <4142> << >> { } BT % comment\n(x\\)y)",
     [1, -2.5, True, LIT("AB"), b"AB", KWD("<<"), KWD(">>"), KWD("{"), KWD("}"), KWD("BT"), b"x)y"]),
    (b"[/a 1]", [KWD("["), LIT("a"), 1, KWD("]")]),
])
def test_token_values(data, expected):
    got = [v for _, v in tokens(PSBaseParser(data), PSBaseParser.nexttoken)]
    assert len(got) == len(expected)
    for g, e in zip(got, expected):
        assert g is e if isinstance(e, (_vostrel.PSLiteral, _vostrel.PSKeyword)) else g == e


def test_seek_and_tell():
    p = PSBaseParser(b"abc def")
    assert p.tell() == 0
    assert p.nexttoken() == (0, KWD("abc")) and p.tell() == 3
    p.seek(0)
    assert p.tell() == 0 and p.nexttoken() == (0, KWD("abc"))
    p.seek(100)  # past the end: the end of input
    with pytest.raises(PSEOF):
        p.nexttoken()
    with pytest.raises(OverflowError):
        p.seek(-1)
    with pytest.raises(TypeError):
        p.seek("1")


def test_stack_parser_objects():
    p = PSStackParser(b"[1 [2] << /K /V /N 3 >> {x}] 4 /end")
    objects = tokens(p, PSStackParser.nextobject)
    assert objects == [(0, [1, [2], {"K": LIT("V"), "N": 3}, []]), (29, 4), (31, LIT("end"))]


def test_pdf_parser_objects():
    pos, d = PDFParser(b"<< /A 1 >>").nextobject()
    assert pos == 0 and list(d) == [LIT("A")] and d[LIT("A")] == 1 and "A" not in d
    pos, ref = PDFParser(b"5 0 R").nextobject()
    assert pos == 0 and isinstance(ref, quorvale.pdftypes.PDFObjRef)
    assert (ref.doc, ref.objid, ref.genno) == (None, 5, 0)
    p = PDFParser(b" [1 (x) /N null] 7")
    assert p.nextobject() == (0, [1, b"x", LIT("N"), None])
    assert p.nextobject() == (16, 7)  # the position before the white space
    # The end of input is a syntax error here, never PSEOF.
    with pytest.raises(PSSyntaxError, match="^unexpected end of input$") as e:
        p.nextobject()
    assert not isinstance(e.value, PSEOF)
    with pytest.raises(PSSyntaxError):
        PDFParser(b"").nextobject()


@pytest.mark.parametrize("cls", [PSBaseParser, PSStackParser, PDFParser])
def test_inputs_bytes_path_and_file(tmp_path, cls):
    data = b"%PDF-1.4\n1 0 obj 42 endobj"
    path = tmp_path / "in.pdf"
    path.write_bytes(data)
    stream = io.BytesIO(b"junk" + data)
    stream.seek(4)
    with open(path, "rb") as f:
        sources = [(data, None), (str(path), str(path)), (path, str(path)), (f, str(path)), (stream, None)]
        for fp, expected_path in sources:
            p = cls(fp)
            if cls is PDFParser:
                assert p.get_data() == data and p.get_path() == expected_path
                assert p.nextobject() == (0, 1)
            elif cls is PSBaseParser:
                assert p.nexttoken() == (9, 1)
            else:
                assert p.nextobject() == (9, 1)
    assert stream.tell() == 4
    with pytest.raises(TypeError, match="^expected bytes-like object, file-like object, or path-like$"):
        cls(12)


def test_end_without_the_companion_package(monkeypatch):
    monkeypatch.setitem(sys.modules, "quorvale.psexceptions", None)
    with pytest.raises(ValueError, match="^Unexpected EOF$"):
        PSBaseParser(b"").nexttoken()
    with pytest.raises(ValueError, match="^invalid token at position 0: invalid number$"):
        PSStackParser(b"-.").nextobject()


def drain(parser, next_item, calls=12):
    """Reads on after syntax errors: the values read, "error" for an error,
    up to the end of input (PSEOF) or `calls` calls."""
    out = []
    for _ in range(calls):
        try:
            out.append(next_item(parser)[1])
        except PSEOF:
            return out
        except PSSyntaxError:
            out.append("error")
    return out


@pytest.mark.parametrize("data, expected", [
    (b"-.", ["error", KWD(".")]),
    (b"<41", ["error", 41]),
    (b"1 -. <41", [1, "error", KWD("."), "error", 41]),
])
def test_reading_on_after_a_syntax_error_ends(data, expected):
    assert drain(PSBaseParser(data), PSBaseParser.nexttoken) == expected
    # The stack parser drops other keywords.
    objects = [v for v in expected if not isinstance(v, _vostrel.PSKeyword)]
    assert drain(PSStackParser(data), PSStackParser.nextobject) == objects
    # The object parser has no PSEOF: past the last value it keeps raising.
    got = drain(PDFParser(data), PDFParser.nextobject)
    assert 41 in got or data == b"-."
    assert got[-6:] == ["error"] * 6


def test_exception_constructor_cannot_reenter_the_parser(monkeypatch):
    parser = PSBaseParser(b"")
    seen = []

    class CallingBack(quorvale.psexceptions.PSEOF):
        def __init__(self, msg):
            try:
                parser.nexttoken()
            except RuntimeError as e:
                seen.append(str(e))
            super().__init__(msg)

    monkeypatch.setattr(quorvale.psexceptions, "PSEOF", CallingBack)
    with pytest.raises(CallingBack, match="^Unexpected EOF$"):
        parser.nexttoken()
    assert seen == ["Already borrowed"]
    assert parser.tell() == 0  # usable again afterwards


def test_class_docs_and_half_made_parsers():
    for cls, doc in [(PSBaseParser, "PostScript base parser."), (PSStackParser, "PostScript stack parser."),
                     (PDFParser, "PDF object parser.")]:
        assert cls.__doc__ == doc and cls.__text_signature__ == "(fp)"
        blank = cls.__new__(cls)
        with pytest.raises(TypeError, match="^expected an initialized "):
            (blank.nextobject if cls is not PSBaseParser else blank.nexttoken)()
    assert [n for n in vars(PSBaseParser) if not n.startswith("_")] == ["nexttoken", "tell", "seek"]
    assert [n for n in vars(PDFParser) if not n.startswith("_")] == ["get_data", "get_path", "nextobject"]
