import os

import pytest

import _vostrel
import support
import tabledocs
from tabledocs import BOX, GEOMETRY, RULED, RULED_TABLES, TEXT_ONLY


def page_objects(objects, **kwargs):
    return _vostrel._extract_tables_from_page_objects(objects, BOX, BOX, **kwargs)


# Every settings key with a value of the right type is accepted.
ALL_KEYS = {
    "vertical_strategy": "lines", "horizontal_strategy": "lines_strict", "snap_tolerance": 3,
    "snap_x_tolerance": 3.0, "snap_y_tolerance": True, "join_tolerance": 3, "join_x_tolerance": 3,
    "join_y_tolerance": 3, "edge_min_length": 3, "edge_min_length_prefilter": 1,
    "min_words_vertical": 3, "min_words_horizontal": 1, "intersection_tolerance": 3,
    "intersection_x_tolerance": 3, "intersection_y_tolerance": 3, "explicit_vertical_lines": [],
    "explicit_horizontal_lines": None,
    "text_settings": {"x_tolerance": 3, "y_tolerance": 3, "tolerance": 3, "x_tolerance_ratio": 1,
                      "y_tolerance_ratio": 1, "keep_blank_chars": False, "use_text_flow": False,
                      "vertical_ttb": True, "horizontal_ltr": True, "expand_ligatures": True,
                      "layout": False, "line_dir": "ttb", "char_dir": "ltr", "line_dir_rotated": "ttb",
                      "char_dir_rotated": "ltr", "split_at_punctuation": "", "unknown": object()},
    "text_layout": False, "text_x_tolerance": 3, "text_unknown": object(), "unknown": object(),
}


def test_every_settings_key_is_accepted():
    assert page_objects({}, table_settings=ALL_KEYS) == []
    assert page_objects({}, table_settings=None) == []


def bad_value_cases():
    """(settings, exception) with one wrong value for every key."""
    real = ["snap_tolerance", "snap_x_tolerance", "snap_y_tolerance", "join_tolerance", "join_x_tolerance",
            "join_y_tolerance", "edge_min_length", "edge_min_length_prefilter", "intersection_tolerance",
            "intersection_x_tolerance", "intersection_y_tolerance"]
    cases = [({k: "3"}, TypeError) for k in real]
    cases += [({k: -1}, OverflowError) for k in ("min_words_vertical", "min_words_horizontal")]
    cases += [({k: b"lines"}, TypeError) for k in ("vertical_strategy", "horizontal_strategy")]
    cases += [({k: 5}, ValueError) for k in ("explicit_vertical_lines", "explicit_horizontal_lines")]
    cases += [({"text_settings": 5}, ValueError), ({"text_layout": "yes"}, TypeError)]
    text = {"x_tolerance": None, "y_tolerance": "1", "tolerance": [], "x_tolerance_ratio": None,
            "y_tolerance_ratio": "0.5", "keep_blank_chars": 0, "use_text_flow": None, "vertical_ttb": 1,
            "horizontal_ltr": "True", "expand_ligatures": 1.0, "layout": 0, "split_at_punctuation": 1}
    for key, value in text.items():
        cases += [({"text_settings": {key: value}}, TypeError), ({"text_" + key: value}, TypeError)]
    for key in ("line_dir", "char_dir", "line_dir_rotated", "char_dir_rotated"):
        cases += [({"text_settings": {key: "up"}}, ValueError), ({"text_" + key: None}, TypeError)]
    return cases


@pytest.mark.parametrize("settings, exc", bad_value_cases())
def test_every_key_refuses_a_wrong_value(settings, exc):
    with pytest.raises(exc) as e:
        page_objects({}, table_settings=settings)
    assert type(e.value) is exc


@pytest.mark.parametrize("settings, exc, message", [
    ([("snap_tolerance", 1)], ValueError, "table_settings must be a dict when provided"),
    ({"text_settings": [1]}, ValueError, "text_settings must be a dict when provided"),
    ({"text_line_dir": "RTL"}, ValueError, "Invalid text direction: RTL"),
    ({"text_settings": {"char_dir": " ltr"}}, ValueError, "Invalid text direction:  ltr"),
    ({"explicit_vertical_lines": 5}, ValueError, "explicit lines must be a list/tuple"),
    ({"explicit_horizontal_lines": {"x0": 1}}, ValueError, "explicit lines must be a list/tuple"),
    ({"snap_tolerance": None}, TypeError, None),
    ({"join_y_tolerance": "1"}, TypeError, None),
    ({"vertical_strategy": 1}, TypeError, None),
    ({"text_layout": 1}, TypeError, None),
    ({"min_words_vertical": -1}, OverflowError, None),
    ({"min_words_horizontal": 2.0}, TypeError, None),
    ({1: 2}, TypeError, None),
    ({"text_settings": {1: 2}}, TypeError, None),
    ({"text_settings": {"keep_blank_chars": 1}}, TypeError, None),
    ({"text_settings": {"x_tolerance": None}}, TypeError, None),
    ({"text_settings": {"split_at_punctuation": b"."}}, TypeError, None),
    ({"explicit_vertical_lines": [{"pts": [[1, 2], [3, 4]]}]}, TypeError, None),
    ({"explicit_vertical_lines": [{"pts": [(1, 2, 3)]}]}, ValueError,
     "expected tuple of length 2, but got tuple of length 3"),
    # The first bad entry ends the walk: the later one is never read.
    ({"snap_tolerance": "x", "text_settings": []}, TypeError, None),
])
def test_settings_errors_carry_no_argument_prefix(settings, exc, message):
    with pytest.raises(exc) as e:
        page_objects({}, table_settings=settings)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message
    assert "argument" not in str(e.value)


@pytest.mark.parametrize("key", ["page_bbox", "mediabox"])
@pytest.mark.parametrize("box", [(1, 2, 3), [1, 2, 3, 4, 5], "abcd", None, (1, 2, 3, "4"), {0: 1}])
def test_page_object_boxes_must_be_four_numbers(key, box):
    args = {"page_bbox": BOX, "mediabox": BOX, key: box}
    with pytest.raises(ValueError, match="^%s must be a 4-tuple/list of floats$" % key):
        _vostrel._extract_tables_from_page_objects({}, **args)


def test_settings_are_read_before_boxes_and_objects():
    with pytest.raises(ValueError, match="^table_settings"):
        _vostrel._extract_tables_from_page_objects(None, None, None, table_settings=1)
    with pytest.raises(ValueError, match="^page_bbox"):
        _vostrel._extract_tables_from_page_objects(None, None, None)


@pytest.mark.parametrize("key", ["char", "line", "rect", "curve"])
@pytest.mark.parametrize("value", [None, 5, {"x0": 1}, object()])
def test_page_object_values_must_be_sequences(key, value):
    with pytest.raises(ValueError, match="^%s objects must be a list/tuple$" % key):
        page_objects({key: value})


@pytest.mark.parametrize("objects", [[], None, (), "char"])
def test_page_objects_must_be_a_dict(objects):
    with pytest.raises(ValueError, match="^page objects must be a dict$"):
        page_objects(objects)


def grid_objects(row_tops=(0, 20, 40), col_lefts=(0, 50, 100), as_lines=False):
    """Rules of a grid as rect objects (one per cell) or as line objects."""
    if as_lines:
        lines = [{"x0": col_lefts[0], "x1": col_lefts[-1], "top": y, "bottom": y} for y in row_tops]
        lines += [{"x0": x, "x1": x, "top": row_tops[0], "bottom": row_tops[-1]} for x in col_lefts]
        return {"line": lines}
    rects = []
    for top, bottom in zip(row_tops, row_tops[1:]):
        for left, right in zip(col_lefts, col_lefts[1:]):
            rects.append({"x0": left, "x1": right, "top": top, "bottom": bottom})
    return {"rect": rects}


def char(text, x0, top, size=10):
    return {"text": text, "x0": x0, "x1": x0 + size * 0.6, "top": top, "bottom": top + size}


@pytest.mark.parametrize("as_lines", [False, True])
def test_tables_from_rules_and_characters(as_lines):
    objects = grid_objects(as_lines=as_lines)
    objects["char"] = (char("A", 5, 5), char("b", 55, 25), {"text": "skipped"}, "not a dict")
    assert page_objects(objects) == [[["A", ""], ["", "b"]]]


def test_spanned_slots_are_none_and_empty_cells_empty():
    rects = [{"x0": 0, "x1": 50, "top": 0, "bottom": 20}, {"x0": 50, "x1": 100, "top": 0, "bottom": 20},
             {"x0": 0, "x1": 100, "top": 20, "bottom": 40}]
    tables = page_objects({"rect": rects, "char": [char("A", 5, 5), char("B", 5, 25)]})
    assert tables == [[["A", ""], ["B", None]]]


def test_curves_give_rules_from_points_or_path_segments():
    curves = [{"pts": [(0, 0), (100, 0), (100, 40), (0, 40), (0, 0)]},
              {"pts": [[50, 0], [50, 40]], "path": [("m", (50, 0)), ("l", (50, 40))]},
              {"path": [(b"m", (0, 20)), ("l", (100, 20))]}]
    assert page_objects({"curve": curves, "char": [char("A", 5, 5)]}) == [[["A", ""], ["", ""]]]


def test_force_crop_keeps_only_tables_on_the_page_box():
    objects = grid_objects()
    away = (500, 500, 600, 600)
    assert _vostrel._extract_tables_from_page_objects(objects, away, BOX) != []
    assert _vostrel._extract_tables_from_page_objects(objects, away, BOX, force_crop=True) == []
    assert _vostrel._extract_tables_from_page_objects(objects, list(BOX), [0, 0, 612, 792],
                                                      force_crop=True) != []


def test_sequences_other_than_lists_and_broken_ones():
    class Items:
        """A sequence that is neither a list nor a tuple."""
        def __init__(self, items, fail_len=False, fail_at=None):
            self.items, self.fail_len, self.fail_at = items, fail_len, fail_at

        def __len__(self):
            if self.fail_len:
                raise RuntimeError("no length")
            return len(self.items)

        def __getitem__(self, i):
            if i == self.fail_at:
                raise ZeroDivisionError("item")
            return self.items[i]

    rects = grid_objects()["rect"]
    assert page_objects({"rect": Items(rects)}) == [[["", ""], ["", ""]]]
    # A length that cannot be taken makes the key contribute nothing.
    assert page_objects({"rect": Items(rects, fail_len=True)}) == []
    with pytest.raises(ZeroDivisionError, match="item"):
        page_objects({"rect": Items(rects, fail_at=2)})


def test_page_object_arguments_convert_at_the_binding():
    with pytest.raises(TypeError, match="^argument 'initial_doctop': "):
        _vostrel._extract_tables_from_page_objects({}, BOX, BOX, initial_doctop="0")
    with pytest.raises(TypeError, match="^argument 'force_crop': "):
        _vostrel._extract_tables_from_page_objects({}, BOX, BOX, force_crop=1)
    with pytest.raises(TypeError, match="_extract_tables_from_page_objects"):
        _vostrel._extract_tables_from_page_objects({}, BOX)


# ---- the two document functions ----

@pytest.fixture(scope="module")
def ruled_doc():
    return _vostrel.PDFDocument(tabledocs.pages_pdf([RULED, TEXT_ONLY, RULED]))


def test_tables_of_every_page(ruled_doc):
    tables = _vostrel.extract_tables_from_document(ruled_doc, [GEOMETRY] * 3)
    assert tables == [RULED_TABLES, [], RULED_TABLES]
    # The settings reach the finder: a grid of lines given by coordinate
    # (top-based) instead of the page's rules; the page without rules is
    # still skipped.
    settings = {"vertical_strategy": "explicit", "horizontal_strategy": "explicit",
                "explicit_vertical_lines": [50, 100, 300], "explicit_horizontal_lines": (92, 192.0, 250)}
    moved = [[["", "Cell"], ["", ""]]]
    assert _vostrel.extract_tables_from_document(ruled_doc, [GEOMETRY] * 3, settings) == [moved, [], moved]


def test_core_function_reads_one_page(ruled_doc):
    assert _vostrel._extract_tables_core(ruled_doc, 0, BOX, BOX) == RULED_TABLES
    # No probe here: the page without rules is searched, and has no table.
    assert _vostrel._extract_tables_core(ruled_doc, 1, BOX, BOX, 0.0, None, None, False) == []
    # A crop that leaves the grid out.
    assert _vostrel._extract_tables_core(ruled_doc, 2, (0, 0, 50, 50), BOX, force_crop=True) == []


def test_core_function_errors(ruled_doc):
    with pytest.raises(ValueError) as e:
        _vostrel._extract_tables_core(ruled_doc, 3, BOX, BOX)
    assert str(e.value) == "Failed to extract tables: invalid argument: page index out of range"
    with pytest.raises(TypeError, match="^argument 'page_bbox': 'list' object cannot be converted to 'PyTuple'"):
        _vostrel._extract_tables_core(ruled_doc, 0, list(BOX), BOX, table_settings=[])
    with pytest.raises(ValueError, match="^expected tuple of length 4, but got tuple of length 3$"):
        _vostrel._extract_tables_core(ruled_doc, 0, BOX, (0, 0, 1))
    with pytest.raises(TypeError, match="^argument 'doc': 'bytes' object cannot be converted to 'PDFDocument'"):
        _vostrel._extract_tables_core(b"%PDF-", 0, BOX, BOX)
    with pytest.raises(OverflowError):
        _vostrel._extract_tables_core(ruled_doc, -1, BOX, BOX)
    with pytest.raises(TypeError, match="^argument 'laparams': "):
        _vostrel._extract_tables_core(ruled_doc, 0, BOX, BOX, laparams={})
    with pytest.raises(ValueError, match="^boxes_flow should be None, or a number between -1 and \\+1$"):
        _vostrel._extract_tables_core(ruled_doc, 0, BOX, BOX, laparams=_vostrel.LAParams(boxes_flow=2.0))


def test_document_function_errors(ruled_doc):
    with pytest.raises(ValueError) as e:
        _vostrel.extract_tables_from_document(ruled_doc, [GEOMETRY] * 2)
    assert str(e.value) == "Failed to extract tables: decode error: geometry count mismatch: expected 3, got 2"
    # Settings, then layout parameters, then geometries.
    with pytest.raises(ValueError, match="^table_settings must be"):
        _vostrel.extract_tables_from_document(ruled_doc, None, [], _vostrel.LAParams(boxes_flow=2.0))
    with pytest.raises(ValueError, match="^boxes_flow should be"):
        _vostrel.extract_tables_from_document(ruled_doc, None, None, _vostrel.LAParams(boxes_flow=2.0))
    with pytest.raises(TypeError, match="^argument 'laparams': "):
        _vostrel.extract_tables_from_document(ruled_doc, [GEOMETRY] * 3, laparams=1)


def test_page_failure_is_reported():
    doc = _vostrel.PDFDocument(tabledocs.pages_pdf([RULED, RULED], broken=[1]))
    with pytest.raises(ValueError, match="^Failed to extract tables: PDF syntax error: MediaBox missing$"):
        _vostrel.extract_tables_from_document(doc, [GEOMETRY] * 2)
    with pytest.raises(ValueError, match="^Failed to extract tables: "):
        _vostrel._extract_tables_core(doc, 1, BOX, BOX)


@pytest.mark.parametrize("geometries, exc, message", [
    (None, ValueError, "geometries must be a list/tuple"),
    (5, ValueError, "geometries must be a list/tuple"),
    ([5], ValueError, "geometry must be a dict or 4-item sequence"),
    ([None], ValueError, "geometry must be a dict or 4-item sequence"),
    ([(BOX, BOX, 0.0)], ValueError, "geometry must be a 4-item sequence"),
    (["abc"], ValueError, "geometry must be a 4-item sequence"),
    ([{}], ValueError, "geometry missing page_bbox"),
    ([{"mediabox": BOX}], ValueError, "geometry missing page_bbox"),
    ([{"page_bbox": BOX}], ValueError, "geometry missing mediabox"),
    ([{"page_bbox": None, "mediabox": BOX}], ValueError, "page_bbox must be a 4-tuple/list of floats"),
    ([((1, 2, 3), BOX, 0.0, False)], ValueError, "page_bbox must be a 4-tuple/list of floats"),
    ([(BOX, "abcd", 0.0, False)], ValueError, "mediabox must be a 4-tuple/list of floats"),
    ([[BOX, BOX, 0, 0]], TypeError, None),
    ([(BOX, BOX, "0", False)], TypeError, None),
    ([{"page_bbox": (1, 2, 3), "mediabox": BOX, "initial_doctop": "x"}], TypeError, None),
    ([{"page_bbox": BOX, "mediabox": BOX, "force_crop": None}], TypeError, None),
])
def test_geometry_errors(ruled_doc, geometries, exc, message):
    with pytest.raises(exc) as e:
        _vostrel.extract_tables_from_document(ruled_doc, geometries)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message


def test_geometry_forms_are_equivalent(ruled_doc):
    geometries = [GEOMETRY, {"page_bbox": BOX, "mediabox": list(BOX)},
                  [list(BOX), BOX, 0, False]]
    assert _vostrel.extract_tables_from_document(ruled_doc, tuple(geometries)) == [RULED_TABLES, [],
                                                                                    RULED_TABLES]


# ---- real files ----

EXPECTED = tabledocs.expected_fixture_tables()


def fixture_doc(name):
    with open(os.path.join(tabledocs.FIXTURES, name), "rb") as f:
        return _vostrel.PDFDocument(f.read())


def page_geometries(doc):
    # Page box and media box are the page's media box; the pages have no offset.
    return [(tuple(m), tuple(m), 0.0, False) for m in doc.page_mediaboxes()]


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_fixture_cells_through_the_document_function(name):
    doc = fixture_doc(name)
    tables = _vostrel.extract_tables_from_document(doc, page_geometries(doc))
    assert len(tables) == 2
    assert tabledocs.one_line(tables[0]) == EXPECTED[name]
    assert tables[1] == []
    box = tuple(doc.page_mediaboxes()[0])
    assert _vostrel._extract_tables_core(doc, 0, box, box) == tables[0]


def top_based_objects(page, height):
    """The page's characters and rules as page-object dicts, y measured down
    from the top of the media box."""
    objects = {"char": [], "line": [], "rect": [], "curve": []}
    for item in support.walk(page):
        kind = type(item).__name__
        if kind not in ("LTChar", "LTLine", "LTRect", "LTCurve"):
            continue
        box = {"x0": item.x0, "x1": item.x1, "top": height - item.y1, "bottom": height - item.y0}
        if kind == "LTChar":
            objects["char"].append(dict(box, text=item.get_text(), size=item.size, upright=item.upright))
        elif kind == "LTCurve":
            objects["curve"].append({"pts": [(x, height - y) for x, y in item.pts]})
        else:
            objects[kind[2:].lower()].append(box)
    return objects


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_fixture_cells_from_the_objects_of_laid_out_pages(name):
    with open(os.path.join(tabledocs.FIXTURES, name), "rb") as f:
        data = f.read()
    page = _vostrel.extract_pages(data, maxpages=1)[0]
    box = page.bbox
    objects = top_based_objects(page, box[3] - box[1])
    assert objects["char"] and objects["line"] + objects["rect"] + objects["curve"]
    tables = _vostrel._extract_tables_from_page_objects(objects, box, box)
    assert tabledocs.one_line(tables) == EXPECTED[name]
