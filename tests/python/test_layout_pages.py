"""Layout pages from extract_pages and its variants, and how they iterate."""
import gc
import os
import shutil
import subprocess

import pytest

import _vostrel as v
import pdfgen
from support import PAGE_SELECTIONS, walk
from ticker import ticks_during

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures")


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


DOC = pdfgen.numbered_pages(3)
SHAPES = pdfgen.simple_page(
    b"/P <</MCID 2>> BDC BT 0 0 1 rg /F1 12 Tf 72 700 Td (Hi) Tj ET EMC "
    b"1 0 0 RG [3 1] 0 d 2 w 10 10 m 100 10 l S 20 20 50 30 re f 10 10 m 20 30 l 40 10 l S")


def render(items, out):
    """What the text converter writes for these items."""
    for item in items:
        if isinstance(item, (v.LTFigure, v.LTPage)):
            render(item, out)
        elif isinstance(item, (v.LTTextBoxHorizontal, v.LTTextBoxVertical)):
            out.append(item.get_text() + "\n")
        elif isinstance(item, (v.LTTextLineHorizontal, v.LTTextLineVertical, v.LTAnno)):
            out.append(item.get_text())
        elif isinstance(item, v.LTChar):
            out.append(item.text)


def rendered(pages):
    out = []
    for page in pages:
        render(page, out)
        out.append("\x0c")
    return "".join(out)


def describe(item):
    """Class, own representation (not the default one) and attributes."""
    own = type(item).__repr__ is not object.__repr__
    return type(item).__name__, repr(item) if own else None, vars(item)


def texts(page):
    return [b.get_text() for b in page if isinstance(b, v.LTTextBoxHorizontal)]


class TestExtractPages:
    @pytest.mark.parametrize("kwargs, pages", PAGE_SELECTIONS + [
        (dict(caching=False, password=""), [0, 1, 2]),
        (dict(laparams=v.LAParams(boxes_flow=None)), [0, 1, 2]),
        (dict(laparams=None), [0, 1, 2]),
    ])
    def test_page_selection(self, tmp_path, kwargs, pages):
        path = tmp_path / "three.pdf"
        path.write_bytes(DOC)
        expected = [["Page %d\n" % i] for i in pages]
        results = [v.extract_pages(DOC, **kwargs), v.extract_pages_from_path(str(path), **kwargs),
                   v.extract_pages_with_images(DOC, str(tmp_path / "a"), **kwargs),
                   v.extract_pages_with_images_from_path(str(path), str(tmp_path / "b"), **kwargs)]
        for result in results:
            assert type(result) is list and all(type(p) is v.LTPage for p in result)
            assert [texts(p) for p in result] == expected
        assert [p.pageid for p in results[0]] == [i + 1 for i in pages]

    def test_pages_of_every_variant_are_equal(self, tmp_path):
        path = tmp_path / "shapes.pdf"
        path.write_bytes(SHAPES)
        results = [v.extract_pages(SHAPES), v.extract_pages_from_path(str(path)),
                   v.extract_pages_with_images(memoryview(SHAPES), str(tmp_path / "o")),
                   v.extract_pages_with_images_from_path(str(path), str(tmp_path / "o"))]
        described = [[describe(i) for p in r for i in walk(p)] for r in results]
        assert described[0] and all(d == described[0] for d in described)

    def test_errors(self, tmp_path):
        missing = str(tmp_path / "missing.pdf")
        cases = [
            (lambda: v.extract_pages(b"not a pdf at all"), "^Failed to parse PDF: "),
            (lambda: v.extract_pages_from_path(missing), "^Failed to open PDF: .*\\(os error 2\\)$"),
            (lambda: v.extract_pages_with_images_from_path(missing, str(tmp_path)), "^Failed to open PDF: "),
            (lambda: v.extract_pages_from_path(str(tmp_path)), "^Failed to open PDF: "),
            (lambda: v.extract_pages_with_images(DOC, os.path.join(missing, "\0")), "embedded null byte"),
            (lambda: v.extract_pages(DOC, laparams=v.LAParams(boxes_flow=2.0)), "^boxes_flow should be"),
        ]
        (tmp_path / "file").write_bytes(b"")
        cases.append((lambda: v.extract_pages_with_images(DOC, str(tmp_path / "file" / "sub")),
                      "^Failed to extract pages: io error: "))
        for call, message in cases:
            with pytest.raises(ValueError, match=message):
                call()

    def test_bytes_before_the_header_are_refused_by_the_second_reading(self, tmp_path):
        data = b"junk\n" + DOC
        assert v.extract_text(data, maxpages=1) == "Page 0\n\n\x0c"
        with pytest.raises(ValueError, match="^Failed to extract pages: .*Invalid PDF header$"):
            v.extract_pages(data)
        # The image variants lay out the opened document itself.
        assert len(v.extract_pages_with_images(data, str(tmp_path))) == 3

    @pytest.mark.parametrize("call, exc, message", [
        (lambda: v.extract_pages(DOC, password=b""), TypeError, "^argument 'password': "),
        (lambda: v.extract_pages(DOC, maxpages=-1), OverflowError, None),
        (lambda: v.extract_pages("text"), TypeError, "^data must be a bytes-like object$"),
        (lambda: v.extract_pages("text", caching=1), TypeError, "^argument 'caching': "),
        (lambda: v.extract_pages_from_path(b"x.pdf"), TypeError, "^argument 'path': "),
        (lambda: v.extract_pages_with_images(DOC, b"dir"), TypeError, "^argument 'output_dir': "),
        (lambda: v.extract_pages_with_images(DOC), TypeError, "extract_pages_with_images"),
        (lambda: v.extract_pages_with_images_from_path("x", None), TypeError, "^argument 'output_dir': "),
    ])
    def test_argument_errors(self, call, exc, message):
        with pytest.raises(exc, match=message):
            call()

    def test_images_are_written_under_created_directories(self, tmp_path):
        out = tmp_path / "a" / "b" / "c"
        pages = v.extract_pages_with_images_from_path(fixture("images", "images_latex.pdf"), str(out))
        names = sorted(os.listdir(out))
        assert names == ["Im1_1.jpg", "Im2_2.bmp", "Im3_3.bmp", "Im4_4.bmp"]
        images = [i for fig in pages[0] for i in fig]
        assert [(i.name, i.srcsize, i.bits, i.colorspace) for i in images] == [
            ("Im1", (24, 16), 8, ["DeviceRGB"]), ("Im2", (7, 5), 8, ["DeviceRGB"]),
            ("Im3", (9, 4), 8, ["DeviceGray"]), ("Im4", (16, 6), 1, ["DeviceGray"])]

    def test_image_objects_feed_the_image_writer(self, tmp_path):
        # An LTImage carries what export_image takes besides the stream, which
        # the page's resources give by the image's name.
        data = open(fixture("images", "images_latex.pdf"), "rb").read()
        (page,) = v.extract_pages_with_images(data, str(tmp_path / "pages"))
        xobjects = v.PDFDocument(data).get_page(0).resources["XObject"]
        writer = v.ImageWriter(str(tmp_path / "writer"))
        for image in (i for fig in page for i in fig):
            stream = xobjects[image.name].resolve()
            name = writer.export_image(image.name, stream, image.srcsize, image.bits, image.colorspace)
            assert (tmp_path / "writer" / name).read_bytes() == (tmp_path / "pages" / name).read_bytes()
        assert len(os.listdir(tmp_path / "writer")) == 4

    @pytest.mark.skipif(shutil.which("pdfimages") is None, reason="needs poppler-utils")
    def test_exported_jpeg_is_the_stored_stream(self, tmp_path):
        src = fixture("images", "images_latex.pdf")
        subprocess.run(["pdfimages", "-all", "-f", "1", "-l", "1", src, str(tmp_path / "ref")], check=True)
        v.extract_pages_with_images(open(src, "rb").read(), str(tmp_path / "out"))
        assert (tmp_path / "out" / "Im1_1.jpg").read_bytes() == (tmp_path / "ref-000.jpg").read_bytes()

    def test_extract_pages_releases_the_gil(self):
        lines = "".join("BT /F1 8 Tf %d %d Td (Some words to lay out) Tj ET\n" % (20 + (k % 3) * 190, 20 + k * 3)
                        for k in range(200))
        data = pdfgen.numbered_pages(30, lines)
        assert ticks_during(lambda: v.extract_pages(data))[1] > 3


class TestIteration:
    def test_length_does_not_depend_on_iteration(self):
        for page in v.extract_pages(SHAPES) + v.extract_pages(open(fixture("multipage.pdf"), "rb").read()):
            n = len(page)
            assert n == len(list(page)) == len(page) and bool(page) == (n > 0)

    def test_passes_make_new_objects_with_equal_values(self):
        (page,) = v.extract_pages(SHAPES)
        first, second = list(page), list(page)
        assert len(first) == 4
        for a, b in zip(first, second):
            assert a is not b and a != b and type(a) is type(b)
            assert describe(a) == describe(b)
            assert vars(a)["bbox"] is not vars(b)["bbox"]

    def test_attributes_set_on_items_do_not_survive_a_pass(self):
        (page,) = v.extract_pages(SHAPES)
        for item in page:
            item.note = 1
            vars(item)["x0"] = "changed"
        page.note = 2
        assert all(not hasattr(i, "note") and i.__dict__["x0"] != "changed" for i in page)
        assert page.note == 2 and vars(page) == {"note": 2}

    def test_iterators(self):
        (page,) = v.extract_pages(SHAPES)
        a, b = iter(page), iter(page)
        assert iter(a) is a and type(a).__name__ == "PyLTPageIter" and not hasattr(v, "PyLTPageIter")
        assert type(a).__doc__ == "Iterator over LTPage items"
        assert isinstance(next(a), v.LTTextBoxHorizontal)
        assert isinstance(next(b), v.LTTextBoxHorizontal) and isinstance(next(a), v.LTLine)
        rest = list(a)
        assert len(rest) == 2
        for _ in range(3):
            with pytest.raises(StopIteration):
                next(a)
        del page
        assert isinstance(next(b), v.LTLine)  # an iterator keeps its own items

    def test_items_outlive_their_page_document_and_iterators(self):
        doc = v.PDFDocument(open(fixture("multipage.pdf"), "rb").read())
        pages = v.process_pages(doc)
        line_iter = iter(next(iter(next(iter(pages[0])))))

        def seen(items):
            return [(type(i).__name__, repr(i), vars(i), getattr(i, "bbox", None), getattr(i, "fontname", None),
                     getattr(i, "matrix", None), getattr(i, "non_stroking_color", None), i.get_text()
                     if hasattr(i, "get_text") else None) for i in items]

        items = list(walk(pages[0]))
        expected = seen(items)
        expected_line = seen(v.process_pages(doc)[0].__iter__().__next__().__iter__().__next__())
        del pages, doc
        gc.collect()
        assert seen(items) == expected and any(type(i) is v.LTChar for i in items)
        assert seen(line_iter) == expected_line

    def test_instance_dictionaries_in_order(self):
        (page,) = v.extract_pages(SHAPES)
        box, line, rect, curve = page
        (text_line,) = box
        char, _, anno = text_line
        box_set = ["x0", "y0", "x1", "y1", "width", "height", "bbox"]
        assert list(vars(char)) == box_set + ["adv", "size", "fontname", "matrix", "upright", "mcid", "tag", "text",
                                              "non_stroking_color", "stroking_color"]
        assert vars(anno) == {"text": "\n"} and list(vars(box)) == list(vars(text_line)) == box_set
        assert list(vars(rect)) == box_set + ["linewidth", "stroke", "fill", "non_stroking_color",
                                              "stroking_color"]
        assert list(vars(line)) == box_set + ["pts", "linewidth", "stroke", "fill", "non_stroking_color",
                                              "stroking_color"]
        assert list(vars(curve)) == box_set + ["pts", "linewidth", "stroke", "fill", "evenodd",
                                               "non_stroking_color", "stroking_color"]
        assert vars(line)["pts"] == [(10.0, 10.0), (100.0, 10.0)] == line.pts
        assert vars(char)["width"] == char.width and vars(char)["bbox"] == char.bbox
        assert (char.text, char.mcid, char.tag, vars(char)["tag"]) == ("H", 2, "P", "P")
        assert (char.non_stroking_color, vars(char)["stroking_color"]) == ([0.0, 0.0, 1.0], [0.0])

    def test_painted_path_values(self):
        (page,) = v.extract_pages(SHAPES)
        _, line, rect, curve = page
        assert (line.p0, line.p1, line.linewidth, line.stroke, line.fill) == ((10.0, 10.0), (100.0, 10.0), 2.0,
                                                                              True, False)
        assert line.original_path == [("m", (10.0, 10.0)), ("l", (100.0, 10.0))]
        assert rect.original_path[-1] == ("h",) and len(rect.original_path) == 5
        assert all(o.dashing_style == ([3.0, 1.0], 0.0) for o in (line, rect, curve))
        assert (rect.mcid, rect.tag, repr(rect)) == (None, None, "LTRect(bbox=(20.0, 20.0, 70.0, 50.0), linewidth=2)")
        assert (curve.pts, curve.evenodd, repr(curve)) == ([(10.0, 10.0), (20.0, 30.0), (40.0, 10.0)], False,
                                                           "LTCurve(pts=3)")
        # Writable properties change the object, not the page.
        rect.original_path = None
        rect.dashing_style = None
        line.original_path = [("m", (1, 2)), ("l", (3, 4))]
        assert (rect.original_path, rect.dashing_style) == (None, None)
        assert line.original_path == [("m", (1.0, 2.0)), ("l", (3.0, 4.0))]
        again = list(page)[2]
        assert again.original_path is not None and again.dashing_style == ([3.0, 1.0], 0.0)

    @pytest.mark.parametrize("ops, pts, path", [
        # One Bezier segment: its control points come back exactly.
        (b"1 2 m 1.5 0.0000001 2.25 7 3 4 c S", [(1.0, 2.0), (3.0, 4.0)],
         [("m", (1.0, 2.0)), ("c", (1.5, 1e-7), (2.25, 7.0), (3.0, 4.0))]),
        (b"1 2 m 0 0 1 1 3 4 c h S", [(1.0, 2.0), (3.0, 4.0), (1.0, 2.0)],
         [("m", (1.0, 2.0)), ("c", (0.0, 0.0), (1.0, 1.0), (3.0, 4.0)), ("h",)]),
        (b"1 2 m 0 0 1 1 3 4 c 5 5 6 6 7 8 c S", [(1.0, 2.0), (3.0, 4.0), (7.0, 8.0)],
         [("m", (1.0, 2.0)), ("c", (0.0, 0.0), (1.0, 1.0), (3.0, 4.0)),
          ("c", (5.0, 5.0), (6.0, 6.0), (7.0, 8.0))]),
        (b"0 0 m 10 0 l 5 8 l h S", [(0.0, 0.0), (10.0, 0.0), (5.0, 8.0), (0.0, 0.0)],
         [("m", (0.0, 0.0)), ("l", (10.0, 0.0)), ("l", (5.0, 8.0)), ("h",)]),
        (b"0 0 m 10 0 l 5 8 l 0 0 l h S", [(0.0, 0.0), (10.0, 0.0), (5.0, 8.0), (0.0, 0.0)],
         [("m", (0.0, 0.0)), ("l", (10.0, 0.0)), ("l", (5.0, 8.0)), ("l", (0.0, 0.0)), ("h",)]),
        (b"4 4 m 10 0 l 5 8 l 2 3 l 6 6 l 7 1 l S",
         [(4.0, 4.0), (10.0, 0.0), (5.0, 8.0), (2.0, 3.0), (6.0, 6.0), (7.0, 1.0)],
         [("m", (4.0, 4.0)), ("l", (10.0, 0.0)), ("l", (5.0, 8.0)), ("l", (2.0, 3.0)),
          ("l", (6.0, 6.0)), ("l", (7.0, 1.0))]),
        # Rectangles, whichever way round they are drawn (they show no points).
        (b"20 20 50 30 re S", None,
         [("m", (20.0, 20.0)), ("l", (70.0, 20.0)), ("l", (70.0, 50.0)), ("l", (20.0, 50.0)), ("h",)]),
        (b"20 20 m 20 50 l 70 50 l 70 20 l h S", None,
         [("m", (20.0, 20.0)), ("l", (20.0, 50.0)), ("l", (70.0, 50.0)), ("l", (70.0, 20.0)), ("h",)]),
        (b"10 10 m 100 10 l h S", [(10.0, 10.0), (100.0, 10.0)],
         [("m", (10.0, 10.0)), ("l", (100.0, 10.0)), ("h",)]),
    ])
    def test_painted_path_comes_back_as_painted(self, ops, pts, path):
        (page,) = v.extract_pages(pdfgen.simple_page(ops))
        (item,) = page
        assert (getattr(item, "pts", None), item.original_path) == (pts, path)

    def test_page_members(self):
        (page,) = v.extract_pages(SHAPES)
        assert repr(page) == "LTPage(pageid=1, bbox=(0.0, 0.0, 612.0, 792.0))"
        assert (page.pageid, page.rotate, page.x1, page.height) == (1, 0.0, 612.0, 792.0)
        assert v.LTPage.__doc__ == "Layout page - result of processing a PDF page."
        assert v.LTPage.pageid.__doc__ == "Page identifier (1-based page number)"
        assert v.LTPage.rotate.__doc__ == "Page rotation in degrees"
        assert v.LTPage.bbox.__doc__ == "Get bounding box as (x0, y0, x1, y1)"
        empty = v.extract_pages(pdfgen.simple_page(b""))[0]
        assert len(empty) == 0 and not empty and list(empty) == []


def variants(tmp_path, src):
    """The file and what qpdf and pdftocairo make of it."""
    name = os.path.basename(src)
    out = [src]
    if shutil.which("qpdf"):
        for i, args in enumerate([["--object-streams=generate"], ["--linearize"], ["--qdf"],
                                  ["--encrypt", "", "owner", "256", "--"]]):
            dst = str(tmp_path / ("%s-%d.pdf" % (name, i)))
            subprocess.run(["qpdf", *args, src, dst], check=True)
            out.append(dst)
    if shutil.which("pdftocairo"):
        dst = str(tmp_path / (name + "-cairo.pdf"))
        subprocess.run(["pdftocairo", "-pdf", src, dst], check=True)
        out.append(dst)
    return out


def multi_font_page():
    fonts = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
    form = pdfgen.stream("/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Resources << /Font << /F2 6 0 R >> >>",
                         "BT /F2 9 Tf 0 10 Td (inside a form) Tj ET 0 0 m 100 0 l S")
    return pdfgen.page_with(
        "BT /F1 14 Tf 72 700 Td (Helvetica heading) Tj ET "
        "BT /F2 11 Tf 72 660 Td (Times body text, two words) Tj 0 -13 Td (and a second line) Tj ET "
        "BT /F3 10 Tf 300 400 Td (courier code) Tj ET q 1 0 0 1 72 200 cm /Fm1 Do Q",
        "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> /XObject << /Fm1 8 0 R >>", fonts + (form,))


@pytest.mark.parametrize("name", ["multipage.pdf", "tables_calc.pdf", "tables_latex.pdf", "multi_font"])
def test_pages_render_to_the_extracted_text(tmp_path, name):
    if name == "multi_font":
        src = tmp_path / "multi_font.pdf"
        src.write_bytes(multi_font_page())
    else:
        src = fixture(name)
    for path in variants(tmp_path, str(src)):
        data = open(path, "rb").read()
        text = v.extract_text(data)
        pages = v.extract_pages(data)
        assert text.strip("\x0c\n") and rendered(pages) == text, path
        assert rendered(v.extract_pages_from_path(path, page_numbers=[0])) == text[:text.index("\x0c") + 1]


class TestHostilePages:
    @staticmethod
    def form_doc(content, forms):
        """Forms Fm0, Fm1, ... (objects 6, 7, ...) that may draw each other."""
        names = " ".join("/Fm%d %d 0 R" % (i, 6 + i) for i in range(len(forms)))
        font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        resources = "/Font << /F1 5 0 R >> /XObject << %s >>" % names
        bodies = [pdfgen.stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << %s >>" % resources,
                                form) for form in forms]
        return pdfgen.page_with(content, resources, [font] + bodies)

    def test_page_at_the_item_cap(self):
        # 250 figures of 1000 segments: the page keeps 200,000 items in all.
        data = self.form_doc("/Fm0 Do\n" * 250, ["0 0 m 1 1 l S\n" * 1000])
        (page,) = v.extract_pages(data)
        figures = list(page)
        assert len(page) == len(figures) == 200
        assert len(figures) + sum(len(f) for f in figures) == 200000
        last = list(figures[-1])
        assert len(last) == 800 and all(type(i) is v.LTLine for i in last)

    def test_forms_nested_past_the_limit(self):
        depth = 40
        forms = ["BT /F1 8 Tf 0 0 Td (%d) Tj ET /Fm%d Do" % (i, i + 1) for i in range(depth)]
        data = self.form_doc("/Fm0 Do", forms + ["0 0 m 1 1 l S"])
        (page,) = v.extract_pages(data)
        level, items = 0, list(page)
        while True:
            figures = [i for i in items if isinstance(i, v.LTFigure)]
            if not figures:
                break
            (fig,) = figures
            level, items = level + 1, list(fig)
        assert 30 <= level <= depth
        assert rendered([page]) == v.extract_text(data)

    # Values a hostile caller might give: each gives TypeError or is dropped.
    class Endless:
        def __len__(self):
            return 2 ** 62

        def __getitem__(self, i):
            raise TypeError("no items")

    class Liar:
        def __len__(self):
            raise TypeError("no length")

        def __getitem__(self, i):
            return 1

    HOSTILE = [Endless(), Liar(), [float("nan")] * 3, [(1e308, -1e308)] * 2, (x for x in [(1, 1)]),
               [2 ** 1000], {(0, 0): 1}, b"\x00" * 5, [None], [[]], 10 ** 400]

    @pytest.mark.parametrize("value", HOSTILE)
    def test_hostile_path_values(self, value):
        r = None
        try:
            r = v.LTCurve(1, value)
        except (TypeError, OverflowError):
            pass
        if r is not None:
            assert len(r.pts) == len(value)
        made = v.LTRect(1, [], stroking_color=value, non_stroking_color=value, dashing=(value, value))
        assert made.stroking_color is None or isinstance(made.stroking_color, list)
        assert made.dashing_style is None or isinstance(made.dashing_style, tuple)
        for setter in ("original_path", "dashing_style"):
            try:
                setattr(made, setter, value)
            except (TypeError, OverflowError):
                pass
            got = getattr(made, setter)
            assert got is None or isinstance(got, (list, tuple))
