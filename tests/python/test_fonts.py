import gc

import pytest

import _vostrel
from _vostrel import (LIT, EncodingDB, IdentityCMap, IdentityCMapByte, PDFCIDFont, PDFFont, font_metrics,
                      get_widths, glyphname2unicode, latin_encoding, name2unicode)


class Float:
    def __float__(self):
        return 7.0


class Name:
    def __init__(self, name):
        self.name = name


def test_pdf_font_widths():
    font = PDFFont(None, {65: 500, "66": 600, "x": 1, 67: None, "+68": 700.5, -1: 9, 2 ** 32: 9,
                          1.0: 9, "69 ": 9, 70: "wide", 71: Float()}, 250)
    assert [font.char_width(c) for c in (65, 66, 67, 68, 69, 70, 71, 72)] == \
        [0.5, 0.6, 0.25, 0.7005, 0.25, 0.25, 0.007, 0.25]
    assert font.to_unichr(65) == "65" and font.to_unichr(cid=0) == "0"
    assert PDFFont(object(), {}).char_width(4294967295) == 0.0
    assert PDFFont(None, {"4294967295": 1000}).char_width(4294967295) == 1.0
    # 65 and "65": the later item wins.
    assert PDFFont(None, {65: 100, "65": 200}).char_width(65) == 0.2
    assert PDFFont(None, {"65": 200, 65: None}, default_width=50).char_width(65) == 0.05


@pytest.mark.parametrize("args,kwargs,error,message", [
    ((None, [500]), {}, TypeError, "^widths must be a dict$"),
    ((None, {}), {"default_width": "1"}, TypeError, "argument 'default_width'"),
    ((None,), {}, TypeError, "widths"),
])
def test_pdf_font_errors(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        PDFFont(*args, **kwargs)


@pytest.mark.parametrize("font", [PDFFont(None, {}), PDFCIDFont(None, {})])
def test_cid_argument(font):
    for method in (font.to_unichr, font.char_width):
        with pytest.raises(OverflowError):
            method(-1)
        with pytest.raises(OverflowError):
            method(2 ** 32)
        with pytest.raises(TypeError, match="argument 'cid'"):
            method("65")


def test_cid_font_with_a_base_encoding():
    font = PDFCIDFont(_vostrel.LAParams(), {"Encoding": "WinAnsiEncoding", "Widths": [1], "FirstChar": 65})
    assert font.to_unichr(65) == "A" and font.to_unichr(0x80) == "\u20ac"
    assert font.to_unichr(300) is None
    assert type(font.cmap) is _vostrel.CMap


def test_cid_font_widths_and_metrics():
    font = PDFCIDFont(None, {"Encoding": "Identity-H", "W": [1, [500, 600], 10, 12, 300], "DW": 800})
    assert [font.char_width(c) for c in (1, 2, 11, 13)] == [0.5, 0.6, 0.3, 0.8]
    helvetica = PDFCIDFont(None, {"BaseFont": LIT("Helvetica")})
    assert helvetica.char_width(ord("A")) == 0.667


def test_cid_font_cmaps():
    font = PDFCIDFont(None, {"Encoding": "Identity-H"}, strict=True)
    assert type(font.cmap) is IdentityCMap
    assert font.cmap.decode(b"\x00\x41") == (65,)
    assert type(font.get_cmap_from_spec(None)) is IdentityCMap
    assert type(font.get_cmap_from_spec({"Encoding": "OneByteIdentityH"}, strict=False)) is IdentityCMap
    assert type(PDFCIDFont(None, {"Encoding": "OneByteIdentityV"}).cmap) is IdentityCMapByte


class NoStr:
    pass


@pytest.mark.parametrize("args,kwargs,message", [
    ((None, [("Encoding", "Identity-H")]), {}, "^spec must be a dict$"),
    ((None, {}), {"strict": 1}, "argument 'strict'"),
    ((None, {1: "x"}), {}, "PyString"),
    ((None, {"W": NoStr()}), {}, "^unsupported PDF object type$"),
    ((None,), {}, "spec"),
])
def test_cid_font_errors(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        PDFCIDFont(*args, **kwargs)
    with pytest.raises(TypeError, match="argument 'strict'"):
        PDFCIDFont(None, {}).get_cmap_from_spec({}, None)


def test_get_encoding():
    win = EncodingDB.get_encoding("WinAnsiEncoding")
    assert win[65] == "A" and win[0x80] == "\u20ac"
    standard = EncodingDB.get_encoding("StandardEncoding")
    assert EncodingDB.get_encoding("NoSuchEncoding") == standard
    assert EncodingDB.get_encoding(name="NoSuchEncoding", diff=None) == standard
    assert standard[65] == "A" and 0x80 not in standard
    assert EncodingDB.get_encoding("MacRomanEncoding")[0x80] == "\u00c4"
    assert EncodingDB.get_encoding("PDFDocEncoding")[0xa0] == "\u20ac"


@pytest.mark.parametrize("diff,expected", [
    ([65, LIT("B")], {65: "B", 66: "B"}),
    ([65, "B"], {65: "A", 66: "B"}),
    ([65, Name("B"), Name(b"C")], {65: "B", 66: "C"}),
    ((65, _vostrel.KWD("B")), {65: "B", 66: "B"}),
    ([LIT("B"), 65], {65: "A", 66: "B"}),
    ([65, LIT("nosuchglyph"), LIT("C")], {65: "A", 66: "C"}),
    ([255, LIT("B"), LIT("C")], {255: "B", 0: None}),
    ([300, LIT("B"), 65.0, LIT("C")], {65: "A"}),
    (5, {65: "A"}),
    ({65: LIT("B")}, {65: "A"}),
    ({65, 66}, {65: "A"}),
])
def test_get_encoding_differences(diff, expected):
    encoding = EncodingDB.get_encoding("StandardEncoding", diff)
    for code, text in expected.items():
        assert encoding.get(code) == text


def test_get_encoding_errors():
    class BadSeq:
        def __len__(self):
            raise RuntimeError("no length")

        def __getitem__(self, i):
            return 65

    with pytest.raises(RuntimeError, match="no length"):
        EncodingDB.get_encoding("StandardEncoding", BadSeq())
    with pytest.raises(TypeError, match="argument 'name'"):
        EncodingDB.get_encoding(LIT("StandardEncoding"))
    with pytest.raises(TypeError):
        EncodingDB()


@pytest.mark.parametrize("name,text", [("A", "A"), ("uni0041", "A"), ("u1F600", "\U0001F600"),
                                       ("f_f", "ff"), ("A.sc", "A"), ("uni00410042", "AB")])
def test_name2unicode(name, text):
    assert name2unicode(name) == text


@pytest.mark.parametrize("name", ["nosuchglyph", "", ".notdef", "uniD800"])
def test_name2unicode_failures(name):
    with pytest.raises(KeyError) as info:
        name2unicode(name)
    assert info.value.args == ('Could not convert unicode name "%s" to character' % name,)


def test_glyph_table():
    table = glyphname2unicode()
    assert table["A"] == "A" and table["Euro"] == "\u20ac"
    assert all(len(v) == 1 for v in table.values())
    assert glyphname2unicode() is not table


def test_latin_encoding():
    rows = latin_encoding()
    assert len(rows) == 230
    assert rows[0] == ("A", 65, 65, 65, 65)
    assert [r[0] for r in rows] == sorted(r[0] for r in rows)
    by_name = {r[0]: r for r in rows}
    assert by_name["Aacute"][1] is None and by_name["Euro"] == ("Euro", None, None, 128, 160)
    assert latin_encoding() is not rows


def test_font_metrics():
    metrics = font_metrics()
    assert len(metrics) == 26
    descriptor, widths = metrics["Helvetica"]
    assert descriptor == {"FontName": "Helvetica", "Ascent": 718.0, "Descent": -207.0}
    assert list(descriptor) == ["FontName", "Ascent", "Descent"]
    assert widths["A"] == 667 and type(widths["A"]) is int
    assert metrics["Arial"][1] == widths
    assert metrics["Arial"][0]["FontName"] == "Arial"


class Ref:
    def __init__(self, value):
        self.value = value

    def resolve(self):
        return self.value


class BrokenInt(int):
    def resolve(self):
        raise RuntimeError("gone")


class BrokenRef:
    def resolve(self):
        raise RuntimeError("gone")


def test_get_widths():
    assert get_widths([1, [500, 600], 10, 12, 300]) == {1: 500.0, 2: 600.0, 10: 300.0, 11: 300.0, 12: 300.0}
    assert get_widths(seq=(5, Ref(7), Ref([100]))) == {7: 100.0}
    assert get_widths([BrokenInt(3), [9]]) == {3: 9.0}
    assert get_widths([]) == {} and get_widths("abc") == {}
    assert get_widths([2.9, ["x", 5], -4, 0, 7]) == {3: 5.0, 0: 7.0}


def test_get_widths_errors():
    with pytest.raises(TypeError, match="^get_widths expects a sequence$"):
        get_widths(5)
    with pytest.raises(TypeError, match="^get_widths expects a sequence$"):
        get_widths({1: 2})
    with pytest.raises(TypeError, match="^unsupported PDF object type$"):
        get_widths([object()])
    with pytest.raises(TypeError, match="^unsupported PDF object type$"):
        get_widths([[Ref(1)]])
    with pytest.raises(TypeError, match="^unsupported PDF object type$"):
        get_widths([BrokenRef()])


@pytest.mark.parametrize("cls,members", [
    (PDFFont, [lambda f: f.to_unichr(1), lambda f: f.char_width(1)]),
    (PDFCIDFont, [lambda f: f.to_unichr(1), lambda f: f.char_width(1), lambda f: f.cmap,
                  lambda f: f.get_cmap_from_spec({})]),
])
def test_objects_whose_init_never_ran_are_refused(cls, members):
    blank = cls.__new__(cls)
    for member in members:
        with pytest.raises(TypeError, match="initialized"):
            member(blank)
    del blank
    gc.collect()
