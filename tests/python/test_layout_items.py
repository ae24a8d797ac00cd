"""Layout item classes: values, representations, constructors of the path
classes and the values they read from Python."""
import gc
import math
import sys
import types

import pytest

import _vostrel as v
import pdfgen
from support import walk
from _vostrel import LTAnno, LTChar, LTCurve, LTLine, LTRect

NAN = float("nan")


def page_of(content, **kwargs):
    return v.extract_pages(pdfgen.simple_page(content), **kwargs)[0]


def chars_of(content):
    return [i for i in walk(page_of(content)) if isinstance(i, LTChar)]


# Hebrew letters shin, lamed, vav, final mem for the bytes a, b, c, d.
HEBREW_CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               b"/CMapName /Heb def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
               b"4 beginbfchar\n<61> <05E9>\n<62> <05DC>\n<63> <05D5>\n<64> <05DD>\nendbfchar\n"
               b"endcmap CMapName currentdict /CMap defineresource pop end end\n")


def hebrew_page(content):
    return pdfgen.page_with(content, "/Font << /F1 5 0 R /F2 6 0 R >>", [
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
        pdfgen.stream("", HEBREW_CMAP)])


class TestBoxMembers:
    @pytest.mark.parametrize("make, box", [
        (lambda: LTRect(1, [(10, 20), (4, 5)]), (4.0, 5.0, 10.0, 20.0)),
        (lambda: LTCurve(1, [(3, 1), (-2, 7), (5, 0)]), (-2.0, 0.0, 5.0, 7.0)),
        (lambda: LTLine(1, [(10, 0), (0, 3), (99, 99)]), (0.0, 0.0, 10.0, 3.0)),
        (lambda: LTLine(1, [(5, 5)]), (5.0, 5.0, 5.0, 5.0)),
        (lambda: LTRect(1, []), (0.0, 0.0, 0.0, 0.0)),
        (lambda: LTCurve(1, []), (0.0, 0.0, 0.0, 0.0)),
    ])
    def test_box_members_of_constructed_paths(self, make, box):
        o = make()
        assert o.bbox == box and type(o.bbox) is tuple and o.bbox is not o.bbox
        assert (o.x0, o.y0, o.x1, o.y1) == box
        assert (o.width, o.height) == (box[2] - box[0], box[3] - box[1])

    def test_box_of_nan_points_keeps_the_first_point(self):
        # Comparisons with NaN never move a coordinate.
        r = LTRect(1, [(NAN, 1), (5, NAN), (-1, 3)])
        assert math.isnan(r.x0) and math.isnan(r.x1)
        assert (r.y0, r.y1) == (1.0, 3.0)

    def test_box_of_items_from_a_page(self):
        page = page_of(b"2 w 20 20 50 30 re f")
        (rect,) = list(page)
        assert rect.bbox == (20.0, 20.0, 70.0, 50.0) and (rect.width, rect.height) == (50.0, 30.0)
        assert page.bbox == (0.0, 0.0, 612.0, 792.0) and (page.width, page.height) == (612.0, 792.0)


class TestRepresentations:
    @pytest.mark.parametrize("obj, text", [
        (LTAnno("\n"), 'LTAnno("\\n")'),
        (LTAnno(" "), 'LTAnno(" ")'),
        (LTRect(1, [(0, 0), (10, 0), (10, 5), (0, 5)]), "LTRect(bbox=(0.0, 0.0, 10.0, 5.0), linewidth=1)"),
        (LTRect(1e20, [(NAN, 1e16), (1.5e-5, -1e-4)]),
         "LTRect(bbox=(NaN, -0.0001, NaN, 1e16), linewidth=100000000000000000000)"),
        (LTRect(0.5, [(-1e-5, 0)]), "LTRect(bbox=(-1e-5, 0.0, -1e-5, 0.0), linewidth=0.5)"),
        (LTLine(1, [(1e20, float("inf")), (1.5e-5, -float("inf"))]),
         "LTLine(p0=(1e20, inf), p1=(1.5e-5, -inf))"),
        (LTCurve(1, [(0, 0), (1, 1), (2, 0)]), "LTCurve(pts=3)"),
        (LTCurve(1, []), "LTCurve(pts=0)"),
    ])
    def test_repr(self, obj, text):
        assert repr(obj) == text

    def test_char_repr_quotes_text_and_font(self):
        (char,) = chars_of(b'BT /F1 12 Tf 72 700 Td (x) Tj ET')
        assert repr(char) == 'LTChar("x", fontname="Helvetica")'

    # Chosen characters of stable Unicode categories (ICU and Python may know
    # different versions, so no comparison with str.isprintable).
    @pytest.mark.parametrize("text, shown", [
        ('a"b\\c', 'a\\"b\\\\c'),
        ("\t\r\n\0", "\\t\\r\\n\\0"),
        ("\x1b\x7f\x85", "\\u{1b}\\u{7f}\\u{85}"),            # controls
        ("\u00ad\u200b\u200e\ufeff", "\\u{ad}\\u{200b}\\u{200e}\\u{feff}"),  # format
        ("a\u00a0b\u3000 ", "a\\u{a0}b\\u{3000} "),            # separators but the space
        ("\u2028\u2029", "\\u{2028}\\u{2029}"),
        ("\u0378\U000e0fff", "\\u{378}\\u{e0fff}"),            # unassigned
        ("\ue000\U000f0000", "\\u{e000}\\u{f0000}"),            # private use
        ("e\u0301\u0308\u094d", "e\\u{301}\\u{308}\\u{94d}"),  # grapheme extenders
        ("\u200d", "\\u{200d}"),
        ("é中😀ש'", "é中😀ש'"),
        ("", ""),
    ])
    def test_quoted_form(self, text, shown):
        assert repr(LTAnno(text)) == 'LTAnno("%s")' % shown


class TestConstruction:
    @pytest.mark.parametrize("cls", [LTChar, v.LTImage, v.LTFigure, v.LTTextLineHorizontal,
                                     v.LTTextLineVertical, v.LTTextBoxHorizontal, v.LTTextBoxVertical,
                                     v.LTPage])
    def test_classes_without_constructor(self, cls):
        with pytest.raises(TypeError):
            cls()

    @pytest.mark.parametrize("cls", [LTChar, LTAnno, LTRect, LTLine, LTCurve, v.LTImage, v.LTFigure,
                                     v.LTTextLineHorizontal, v.LTTextBoxVertical, v.LTPage])
    def test_no_subclassing(self, cls):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})

    @pytest.mark.parametrize("cls, use", [
        (LTChar, lambda o: o.bbox), (LTChar, repr), (LTChar, lambda o: o.graphicstate),
        (LTAnno, lambda o: o.get_text()), (LTRect, lambda o: o.original_path),
        (LTLine, lambda o: setattr(o, "dashing_style", None)),
        (LTCurve, lambda o: setattr(o, "original_path", None)),
        (v.LTFigure, len), (v.LTTextBoxHorizontal, iter), (v.LTPage, len), (v.LTPage, list),
        (v.LTImage, lambda o: o.colorspace),
    ])
    def test_objects_never_made_are_refused(self, cls, use):
        blank = cls.__new__(cls)
        with pytest.raises(TypeError, match="initialized"):
            use(blank)
        del blank
        gc.collect()

    def test_anno_constructor(self):
        assert LTAnno("").get_text() == ""
        assert LTAnno(text="ab").text == LTAnno("ab").text == "ab"
        with pytest.raises(TypeError, match="^argument 'text': "):
            LTAnno(1)
        with pytest.raises(TypeError):
            LTAnno()
        with pytest.raises(TypeError):
            LTAnno("a", x=1)
        assert LTAnno.__text_signature__ == "(text)"
        assert LTAnno.__doc__ == "Python wrapper for LTAnno (virtual annotation like spaces/newlines)"

    def test_a_second_init_changes_nothing(self):
        # Objects of a page and objects made from Python alike keep their value.
        page = page_of(b"BT /F1 12 Tf 72 700 Td (Hi there) Tj ET 10 10 40 40 re S "
                       b"0 0 m 100 0 l S 0 0 m 10 10 20 0 30 40 c S")
        made = [LTAnno("x"), LTRect(1, [(0, 0), (2, 2)]), LTLine(1, [(0, 0), (2, 2)]),
                LTCurve(1, [(0, 0), (1, 2), (2, 0)])]
        objs = [i for i in walk(page) if type(i) in (LTAnno, LTRect, LTLine, LTCurve)] + made
        assert {type(o) for o in objs[:-len(made)]} == {LTAnno, LTRect, LTLine, LTCurve}
        for o in objs:
            before = (repr(o), o.bbox if type(o) is not LTAnno else o.text)
            assert (o.__init__("z") if type(o) is LTAnno else o.__init__(9, [(5, 5), (7, 9)])) is None
            assert (repr(o), o.bbox if type(o) is not LTAnno else o.text) == before

    def test_path_constructor_signatures(self):
        for cls, doc in [(LTRect, "Layout rectangle - a rectangle in the PDF."),
                         (LTLine, "Layout line - a straight line in the PDF."),
                         (LTCurve, "Python wrapper for LTCurve")]:
            assert cls.__doc__ == doc
            assert cls.__text_signature__ == (
                "(linewidth, pts, stroke=False, fill=False, evenodd=False, stroking_color=None, "
                "non_stroking_color=None, dashing=None)")

    def test_path_values_from_keywords(self):
        c = LTCurve(pts=[(0, 0), (1, 2)], linewidth=2, stroke=True, fill=False, evenodd=True,
                    stroking_color=(1, 0, 0), non_stroking_color=0.5, dashing=([3, 1], 2))
        assert (c.linewidth, c.stroke, c.fill, c.evenodd) == (2.0, True, False, True)
        assert (c.stroking_color, c.non_stroking_color) == ([1.0, 0.0, 0.0], [0.5])
        assert c.dashing_style == ([3.0, 1.0], 2.0)
        assert (c.pts, c.mcid, c.tag, c.original_path) == ([(0.0, 0.0), (1.0, 2.0)], None, None, None)
        assert vars(c) == {}
        line = LTLine(1, [(1, 2), (3, 4)])
        assert (line.p0, line.p1, line.pts) == ((1.0, 2.0), (3.0, 4.0), [(1.0, 2.0), (3.0, 4.0)])
        assert LTLine(1, [(5, 5)]).pts == [(5.0, 5.0), (5.0, 5.0)]
        assert LTLine(1, []).pts == [(0.0, 0.0), (0.0, 0.0)]
        assert not hasattr(LTRect(1, []), "pts") and not hasattr(LTRect(1, []), "evenodd")
        assert not hasattr(line, "evenodd")

    @pytest.mark.parametrize("kwargs, name", [
        (dict(linewidth="1", pts=[]), "linewidth"),
        (dict(linewidth=1, pts=[[0, 0]]), "pts"),
        (dict(linewidth=1, pts=[(0, 0, 0)]), "pts"),
        (dict(linewidth=1, pts="ab"), "pts"),
        (dict(linewidth=1, pts=[("a", 0)]), "pts"),
        (dict(linewidth=1, pts=[], stroke=1), "stroke"),
        (dict(linewidth=1, pts=[], fill=None), "fill"),
        (dict(linewidth=1, pts=[], evenodd=1), "evenodd"),
    ])
    @pytest.mark.parametrize("cls", [LTRect, LTLine, LTCurve])
    def test_path_conversion_errors(self, cls, kwargs, name):
        with pytest.raises(TypeError, match="^argument '%s': " % name):
            cls(**kwargs)

    def test_conversion_errors_of_other_kinds_pass_unchanged(self):
        class Bad:
            def __float__(self):
                raise ZeroDivisionError("no")
        with pytest.raises(ZeroDivisionError):
            LTRect(Bad(), [])
        with pytest.raises(ZeroDivisionError):
            LTRect(1, [(Bad(), 0)])
        # Colours and dashing never raise.
        assert LTRect(1, [], stroking_color=Bad(), dashing=([Bad()], 0)).stroking_color is None


class TestPathValues:
    @pytest.mark.parametrize("value, color", [
        (None, None), (0.5, [0.5]), (1, [1.0]), (True, [1.0]), ((1, 0, 0), [1.0, 0.0, 0.0]),
        ([0.2], [0.2]), ([], []), (b"\x01\x02", [1.0, 2.0]),
        ("red", None), ({"r": 1}, None), ([1, "x"], None), (object(), None), ([[1]], None),
    ])
    def test_colors_are_read_leniently(self, value, color):
        r = LTRect(1, [], stroking_color=value, non_stroking_color=value)
        assert r.stroking_color == color and r.non_stroking_color == color

    @pytest.mark.parametrize("value, dashing", [
        (None, None), (([3, 1], 0), ([3.0, 1.0], 0.0)), (((), 2.5), ([], 2.5)),
        ([[3, 1], 0], None), (([3, 1],), None), (([3, 1], 0, 1), None), (("31", 0), None),
        (([3, 1], "0"), None), (5, None),
    ])
    def test_dashing_is_read_leniently(self, value, dashing):
        assert LTLine(1, [], dashing=value).dashing_style == dashing

    def test_dashing_style_setter_is_strict(self):
        r = LTRect(1, [], dashing=([1], 1))
        r.dashing_style = ([3, 1], 0)
        assert r.dashing_style == ([3.0, 1.0], 0.0)
        for bad in ([[3, 1], 0], ([3, 1],), ("31", 0), ([3, 1], None), 7):
            with pytest.raises(TypeError, match="^argument 'dashing_style': "):
                r.dashing_style = bad
            assert r.dashing_style == ([3.0, 1.0], 0.0)
        r.dashing_style = None
        assert r.dashing_style is None
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            del r.dashing_style

    @pytest.mark.parametrize("path, stored", [
        ([("m", (0, 0)), ("l", (1, 1)), ("h",)], [("m", (0.0, 0.0)), ("l", (1.0, 1.0)), ("h",)]),
        ([("l", [(1, 1), (2, 2)])], [("l", (1.0, 1.0), (2.0, 2.0))]),
        ([("c", (0, 0), (1, 1), (2, 2))], [("c", (0.0, 0.0), (1.0, 1.0), (2.0, 2.0))]),
        ((["m", ()],), [("m",)]),
        ([("é", (1, 2))], [("é", (1.0, 2.0))]),
        ([], []),
        (None, None),
    ])
    def test_original_path_round_trip(self, path, stored):
        c = LTCurve(1, [])
        c.original_path = path
        assert c.original_path == stored
        c.original_path = c.original_path
        assert c.original_path == stored

    @pytest.mark.parametrize("path, message", [
        ([()], "^original_path segment must contain at least a command$"),
        ([("",)], "^original_path command cannot be empty$"),
        ([("ml", (0, 0))], "^original_path command must be a single character$"),
        ([("m", [0, 0])], None),
        ([("m", (0, 0, 0))], None),
        ([("l", (0, 0), [1, 1])], None),
        ([(1, (0, 0))], None),
        ("mh", None),
        (["m"], None),
        (5, None),
    ])
    def test_original_path_refusals_keep_the_old_path(self, path, message):
        r = LTRect(1, [])
        r.original_path = [("h",)]
        with pytest.raises(TypeError, match=message):
            r.original_path = path
        assert r.original_path == [("h",)]

    def test_original_path_cannot_be_deleted_and_is_per_object(self):
        line = LTLine(1, [])
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            del line.original_path
        got = [("m", (0.0, 0.0))]
        line.original_path = got
        got.append(("h",))
        assert line.original_path == [("m", (0.0, 0.0))]
        assert line.original_path is not line.original_path

    def test_setters_and_reentrant_reads(self):
        # original_path is read with the object taken, dashing_style before.
        r = LTRect(1, [])

        class Peek:
            def __float__(self):
                return float(len(r.original_path or []))

        r.dashing_style = ([Peek()], Peek())
        assert r.dashing_style == ([0.0], 0.0)
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            r.original_path = [("m", (Peek(), 0))]
        assert r.original_path is None

    def test_cycles_through_instance_dicts_are_collected(self):
        import weakref
        (page,) = v.extract_pages(pdfgen.simple_page(b"BT /F1 12 Tf 72 700 Td (ab) Tj ET"))
        objects = [page, *walk(page), LTRect(1, []), LTAnno("x")]
        refs = [weakref.ref(o) for o in objects]
        for o in objects:
            o.me = o
        del o, objects, page
        gc.collect()
        assert [r() for r in refs] == [None] * len(refs)

    def test_properties_win_over_the_instance_dict_and_are_read_only(self):
        r = LTRect(2, [(0, 0), (1, 1)])
        vars(r)["linewidth"] = "dict"
        assert r.linewidth == 2.0 and r.__dict__["linewidth"] == "dict"
        with pytest.raises(AttributeError):
            r.linewidth = 3
        r.mine = 1
        assert r.mine == 1

    def test_items_compare_by_identity(self):
        a, b = LTRect(1, []), LTRect(1, [])
        assert a != b and a == a and hash(a) != hash(b)


class TestInstanceDictionaries:
    """Item objects of a page fill their dictionary when first needed; every
    way of reaching it sees the same entries in the same order."""
    CONTENT = b"BT /F1 12 Tf 72 700 Td (Hi there) Tj ET"
    CHAR_KEYS = ["x0", "y0", "x1", "y1", "width", "height", "bbox", "adv", "size", "fontname", "matrix",
                 "upright", "mcid", "tag", "text", "non_stroking_color", "stroking_color"]
    BOX_KEYS = ["x0", "y0", "x1", "y1", "width", "height", "bbox"]

    SEGMENT_KEYS = BOX_KEYS + ["pts", "linewidth", "stroke", "fill", "non_stroking_color", "stroking_color"]

    def fresh(self, kind):
        if kind == "segment":
            return next(iter(page_of(b"2 w 10 10 m 100 10 l S")))
        box = next(iter(page_of(self.CONTENT)))
        line = next(iter(box))
        items = list(line)
        return {"box": box, "line": line, "char": items[0],
                "anno": [i for i in items if isinstance(i, LTAnno)][0]}[kind]

    @pytest.mark.parametrize("kind, keys", [("char", CHAR_KEYS), ("box", BOX_KEYS), ("line", BOX_KEYS),
                                            ("anno", ["text"]), ("segment", SEGMENT_KEYS)])
    @pytest.mark.parametrize("first", ["vars", "setattr", "getattr_dict", "dir", "setdict"])
    def test_entries_whatever_reaches_the_dictionary_first(self, kind, keys, first):
        o = self.fresh(kind)
        if first == "vars":
            got = list(vars(o))
        elif first == "setattr":
            o.mine = 1
            got = list(vars(o))
            assert got.pop() == "mine"
        elif first == "getattr_dict":
            got = list(o.__dict__)
        elif first == "dir":
            assert set(keys) <= set(dir(o))
            got = list(vars(o))
        else:
            o.__dict__ = {"a": 1}
            assert vars(o) == {"a": 1}
            return
        assert got == keys
        assert vars(o)["x0" if kind != "anno" else "text"] == (o.x0 if kind != "anno" else o.text)

    def test_char_text_is_a_dictionary_entry(self):
        c = self.fresh("char")
        assert c.text == "H" and list(vars(c)) == self.CHAR_KEYS
        c.text = "changed"
        assert (c.text, c.get_text()) == ("changed", "H")
        del c.text
        with pytest.raises(AttributeError, match="^'_vostrel.LTChar' object has no attribute 'text'$"):
            c.text
        assert "text" not in vars(c)
        assert not hasattr(LTChar, "text") and object.__getattribute__(self.fresh("char"), "text") == "H"

    def test_deleting_an_entry_of_a_fresh_object(self):
        c = self.fresh("char")
        with pytest.raises(AttributeError, match="has no deleter"):
            del c.adv
        vars(c)["adv"] = "dict"
        assert c.adv == pytest.approx(8.664) and list(vars(c)) == self.CHAR_KEYS
        a = self.fresh("anno")
        with pytest.raises(AttributeError):
            del a.missing
        assert vars(a) == {"text": a.text} and a.text.isspace()

    def test_objects_made_from_python_start_empty(self):
        a = LTAnno("x")
        assert vars(a) == {}
        a.y = 2
        assert vars(a) == {"y": 2} and a.text == "x"


class TestCharacters:
    CONTENT = b"/Span <</MCID 4>> BDC BT 0 0 1 rg /F1 12 Tf 72 700 Td (Hi) Tj ET EMC"

    def test_properties(self):
        h, i = chars_of(self.CONTENT)
        assert (h.get_text(), h.text, h.fontname, h.size, h.upright) == ("H", "H", "Helvetica", 12.0, True)
        assert h.matrix == (1.0, 0.0, 0.0, 1.0, 72.0, 700.0) and h.adv == pytest.approx(8.664)
        assert (h.mcid, h.tag) == (4, "Span")
        assert h.non_stroking_color == [0.0, 0.0, 1.0] and h.stroking_color == [0.0]
        assert h.non_stroking_color is not h.non_stroking_color
        assert (h.ncs.name, h.scs.name) == (b"DeviceRGB", b"DeviceGray")
        assert h.ncs is not h.ncs and type(h.ncs).__module__ == "quorvale.psparser"
        (plain,) = chars_of(b"BT /F1 12 Tf 72 700 Td (x) Tj ET")
        assert (plain.mcid, plain.tag) == (None, None)

    def test_graphicstate_tuples_beside_list_properties(self):
        h, _ = chars_of(b"BT 0 0 1 rg 1 0 0 RG /F1 12 Tf 72 700 Td (Hi) Tj ET")
        gs = h.graphicstate
        assert isinstance(gs, types.SimpleNamespace) and gs is not h.graphicstate
        assert gs.ncolor == (0.0, 0.0, 1.0) and h.non_stroking_color == [0.0, 0.0, 1.0]
        assert gs.scolor == (1.0, 0.0, 0.0) and h.stroking_color == [1.0, 0.0, 0.0]
        assert (gs.ncs.name, gs.scs.name) == (b"DeviceRGB", b"DeviceRGB")

    def test_docstrings(self):
        docs = {"fontname": "Font name", "size": "Font size", "upright": "Whether the character is upright",
                "adv": "Character advance width", "matrix": "Text rendering matrix (a, b, c, d, e, f)",
                "mcid": "Marked Content ID (for tagged PDF accessibility)",
                "tag": 'Marked Content tag (e.g., "P", "Span", "H1")',
                "non_stroking_color": "Non-stroking (fill) color as tuple of floats",
                "stroking_color": "Stroking color as tuple of floats",
                "bbox": "Get bounding box as (x0, y0, x1, y1)", "ncs": None, "scs": None,
                "graphicstate": None, "x0": None, "width": None}
        assert {k: getattr(LTChar, k).__doc__ for k in docs} == docs
        assert LTChar.get_text.__doc__ == "Get the character text"
        assert LTChar.__doc__ == "Layout character - a single character with position and font info."
        assert not hasattr(LTChar, "text")
        assert v.LTImage.bbox.__doc__ is None and v.LTTextLineHorizontal.bbox.__doc__ is None
        assert LTLine.pts.__doc__ == "Points [p0, p1] as a list" and LTCurve.pts.__doc__ == "Control points"

    def test_companion_package_needed_for_literals(self, monkeypatch):
        (h,) = chars_of(b"BT /F1 12 Tf 72 700 Td (H) Tj ET")
        for name in ["quorvale", "quorvale.psparser"]:
            monkeypatch.setitem(sys.modules, name, None)
        for read in (lambda: h.ncs, lambda: h.scs, lambda: h.graphicstate):
            with pytest.raises(ImportError):
                read()
        monkeypatch.undo()
        assert h.ncs.name == b"DeviceGray"


class TestTextOfLinesAndBoxes:
    def test_line_and_box_text_in_display_order(self):
        data = hebrew_page(b"BT /F2 12 Tf 72 700 Td (abcd) Tj 0 -14 Td (ab) Tj ET "
                           b"BT /F1 12 Tf 72 500 Td (xy ) Tj /F2 12 Tf (ab) Tj ET")
        page = v.extract_pages(data)[0]
        boxes = [b for b in page if isinstance(b, v.LTTextBoxHorizontal)]
        lines = [list(b) for b in boxes]
        first, second = lines[0]
        # Characters come in logical order; each line's text is reordered by itself.
        assert "".join(c.get_text() for c in first) == "\u05e9\u05dc\u05d5\u05dd\n"
        assert first.get_text() == "\u05dd\u05d5\u05dc\u05e9\n"
        assert second.get_text() == "\u05dc\u05e9\n"
        assert boxes[0].get_text() == first.get_text() + second.get_text()
        assert lines[1][0].get_text() == "xy \u05dc\u05e9\n"
        expected = "".join(b.get_text() + "\n" for b in boxes) + "\x0c"
        assert v.extract_text(data) == expected

    def test_containers_follow_their_items(self):
        page = page_of(b"BT /F1 12 Tf 72 700 Td (ab) Tj ET")
        (box,) = list(page)
        (line,) = list(box)
        assert len(box) == 1 and len(line) == 3
        assert [type(i).__name__ for i in line] == ["LTChar", "LTChar", "LTAnno"]
        assert line.get_text() == box.get_text() == "ab\n"
        assert bool(box) and bool(LTAnno("")) and bool(LTRect(1, []))


class TestImagesAndFigures:
    def form_page(self):
        return v.extract_pages(pdfgen.page_with(
            "q 2 0 0 2 10 10 cm /Fm1 Do Q q 20 0 0 10 0 0 cm /Im1 Do Q", "/XObject << /Fm1 5 0 R /Im1 6 0 R >>", [
                pdfgen.stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", ""),
                pdfgen.stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray", "\x00\xff")]))[0]

    def test_empty_figure_and_image(self):
        empty, holder = list(self.form_page())
        assert (empty.name, empty.matrix, empty.bbox) == ("Fm1", (2.0, 0.0, 0.0, 2.0, 10.0, 10.0),
                                                          (10.0, 10.0, 210.0, 110.0))
        assert len(empty) == 0 and not empty and list(empty) == []
        (image,) = list(holder)
        assert isinstance(image, v.LTImage) and len(holder) == 1
        assert (image.name, image.srcsize, image.imagemask, image.bits, image.colorspace) == (
            "Im1", (2, 1), False, 8, ["DeviceGray"])
        assert image.colorspace is not image.colorspace
        assert bool(image) and not hasattr(image, "__len__")
        assert list(vars(image))[7:] == ["name", "srcsize", "imagemask", "bits", "colorspace"]
