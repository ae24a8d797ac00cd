"""Converters given laid-out pages: what each writes, and real files parsed back."""
import io
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

import _vostrel
from _vostrel import HOCRConverter, HTMLConverter, LAParams, PDFDocument, TextConverter, XMLConverter
import pdfgen
from support import render, walk

CONVERTERS = [TextConverter, XMLConverter, HTMLConverter, HOCRConverter]
FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures")


def two_pages():
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] "
             "/Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
    b.set(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /MediaBox [0 0 300 150] >>")
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    b.set(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    b.set(6, pdfgen.stream("", "BT /F1 12 Tf 20 60 Td (Hello A&B <x>) Tj ET 5 5 50 20 re S "
                               "120 5 m 150 25 l 180 5 l S BT /F2 10 Tf 20 30 Td (Bold words) Tj ET"))
    b.set(7, pdfgen.stream("", "BT /F1 12 Tf 20 100 Td (Second page) Tj ET"))
    return b.build()


DATA = two_pages()


@pytest.fixture(scope="module")
def pages():
    return _vostrel.extract_pages(DATA)


def test_text_converter_writes_what_extract_text_gives(pages):
    out = io.BytesIO()
    conv = TextConverter(None, out)
    assert out.getvalue() == b""
    conv._receive_layout(pages[0])
    assert out.getvalue().decode() == _vostrel.extract_text(DATA, page_numbers=[0])
    conv._receive_layout(pages[1])
    conv.close()
    assert out.getvalue().decode() == _vostrel.extract_text(DATA)


def test_text_converter_page_numbers(pages):
    text = render(TextConverter, pages, showpageno=True).decode()
    assert text.startswith("Page 1\n") and "\x0cPage 2\nSecond page" in text


class Recorder:
    def __init__(self):
        self.chunks = []

    def write(self, data):
        self.chunks.append(data)


@pytest.mark.parametrize("cls, piece", [
    (TextConverter, b"Hello A&B <x>\n"),
    (XMLConverter, b"&amp;"),
    (HTMLConverter, b"Hello A&amp;B &lt;x&gt;\n"),
    (HOCRConverter, b"<span style='font:\"Helvetica-Bold\"; font-size:10; font-weight: bold; ' class='ocrx_word' "
                    b"title='bbox 20 62 42 72; x_font Helvetica-Bold; x_fsize 10'>Bold</span>"),
])
def test_pages_arrive_as_one_bytes_write_per_piece(cls, piece, pages):
    out = Recorder()
    conv = cls(None, out)
    for page in pages:
        conv._receive_layout(page)
    conv.close()
    assert all(type(c) is bytes and c for c in out.chunks)
    assert b"".join(out.chunks) == render(cls, pages)
    assert piece in out.chunks


class OnlyWrite:
    def __init__(self):
        self.chunks = []

    def write(self, data):
        self.chunks.append(data)


@pytest.mark.parametrize("sink", ["bytesio", "only-write", "file"])
@pytest.mark.parametrize("cls", CONVERTERS)
def test_every_kind_of_file_object_receives_the_same_bytes(cls, sink, pages, tmp_path):
    path = tmp_path / "out"
    out = {"bytesio": io.BytesIO, "only-write": OnlyWrite, "file": lambda: open(path, "wb")}[sink]()
    conv = cls(None, out)
    for page in pages:
        conv._receive_layout(page)
    conv.close()
    if sink == "file":
        out.close()
        written = path.read_bytes()
    else:
        written = out.getvalue() if sink == "bytesio" else b"".join(out.chunks)
    assert written == render(cls, pages) and b"Second" in re.sub(rb"<[^>]*>\n?", b"", written)


class CountingBytesIO(io.BytesIO):
    def __init__(self):
        super().__init__()
        self.calls = 0

    def write(self, data):
        self.calls += 1
        return super().write(data)


def shadowed_bytes_io():
    """A BytesIO whose instance carries its own `write`."""
    out = io.BytesIO()
    inner = out.write
    out.calls = 0

    def write(data):
        out.calls += 1
        return inner(data)

    out.write = write
    return out


@pytest.fixture(scope="module")
def big_page():
    # Over a megabyte of XML on one page.
    return _vostrel.extract_pages(pdfgen.scattered_chars(12000))


@pytest.mark.parametrize("cls", CONVERTERS)
def test_a_bytes_buffer_holds_every_piece_when_each_call_returns(cls, pages, big_page):
    # Steps: constructor, each page, close. After each, the buffer holds what a
    # plain file object was handed by then.
    out, plain = io.BytesIO(), Recorder()
    convs = [cls(None, out), cls(None, plain)]
    assert out.getvalue() == b"".join(plain.chunks)
    for page in list(pages) + list(big_page) + list(pages):
        for conv in convs:
            conv._receive_layout(page)
        assert out.getvalue() == b"".join(plain.chunks)
    for conv in convs:
        conv.close()
    assert out.getvalue() == b"".join(plain.chunks)
    if cls is XMLConverter:
        assert len(out.getvalue()) > 1 << 20  # past what is joined at most


@pytest.mark.parametrize("make", [CountingBytesIO, shadowed_bytes_io])
@pytest.mark.parametrize("cls", CONVERTERS)
def test_a_bytes_buffer_with_its_own_write_gets_one_call_per_piece(cls, make, pages):
    out, plain = make(), Recorder()
    for sink in (out, plain):
        conv = cls(None, sink)
        for page in pages:
            conv._receive_layout(page)
        conv.close()
    assert out.calls == len(plain.chunks) and out.getvalue() == b"".join(plain.chunks)


def test_a_bytes_buffer_is_written_where_it_stands(pages):
    # Positioned inside old content, the pieces overwrite it from there on.
    out = io.BytesIO(b"#" * 100000)
    out.seek(10)
    conv = XMLConverter(None, out)
    conv._receive_layout(pages[0])
    conv.close()
    body = render(XMLConverter, pages[:1])
    assert out.getvalue() == b"#" * 10 + body + b"#" * (100000 - 10 - len(body))
    assert out.tell() == 10 + len(body)


@pytest.mark.parametrize("cls", CONVERTERS)
def test_same_page_twice_is_written_twice_and_the_page_is_unchanged(cls, pages):
    out = io.BytesIO()
    conv = cls(None, out)
    head = len(out.getvalue())
    conv._receive_layout(pages[0])
    once = out.getvalue()[head:]
    conv._receive_layout(pages[0])
    twice = out.getvalue()[head:]
    if cls is HTMLConverter:
        # Pages are stacked: the second copy sits lower.
        assert twice.startswith(once) and html_tops(twice.decode(), "gray") == [50, 200]
    else:
        assert twice == once * 2
    assert len(pages[0]) == len(list(pages[0]))


@pytest.mark.parametrize("laparams", [None, LAParams()])
@pytest.mark.parametrize("cls", CONVERTERS)
def test_changed_item_objects_do_not_change_the_output(cls, laparams):
    doc = PDFDocument(DATA)
    page = _vostrel.process_page(doc, doc.get_page(0), laparams)
    before = render(cls, [page])
    changed = 0
    for item in walk(page):
        item.__dict__.update(text="Z", x0=-1.0, bbox=(0.0, 0.0, 1.0, 1.0))
        if hasattr(item, "original_path"):
            item.original_path = [("m", (0.0, 0.0)), ("h",)]
            item.dashing_style = ([1.0], 0.0)
        changed += 1
    assert changed > 20
    assert render(cls, [page]) == before


def test_xml_marks_up_and_escapes(pages):
    root = ET.fromstring(render(XMLConverter, pages))
    assert [p.get("id") for p in root.findall("page")] == ["1", "2"]
    assert root.find("page").get("bbox") == "0.000,0.000,200.000,100.000"
    text = "".join(t.text for t in root.find("page").iter("text"))
    assert "Hello A&B <x>" in text
    assert root.find("page/layout") is not None


@pytest.mark.parametrize("strip", [False, True])
@pytest.mark.parametrize("cls", [XMLConverter, HOCRConverter])
def test_stripcontrol(cls, strip):
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>")
    b.set(4, pdfgen.stream("", "BT /F1 12 Tf 72 720 Td (a\\001b) Tj ET"))
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /uni0007] >> >>")
    page = _vostrel.extract_pages(b.build())[0]
    out = render(cls, [page], stripcontrol=strip)
    assert (b"\x07" in out) != strip
    if strip:
        ET.fromstring(out)
    if cls is HOCRConverter:
        assert (b">ab</span>" if strip else b">a\x07b</span>") in out


def html_tops(html, colour):
    return [int(m) for m in re.findall(r"border: %s 1px solid; left:\d+px; top:(-?\d+)px" % colour, html)]


@pytest.mark.parametrize("margin", [50, 10, 0])
def test_html_page_margin_is_added_after_each_page(pages, margin):
    html = render(HTMLConverter, pages, pagemargin=margin).decode()
    # The page borders: the first page sits at 50 whatever the margin; the
    # second page's top edge lies a page height and a margin lower.
    assert html_tops(html, "gray") == [50, 50 + 100 + margin]


def test_html_colour_maps_replace_the_defaults(pages):
    default = render(HTMLConverter, pages).decode()
    assert "border: gray 1px solid" in default and "border: black 1px solid" in default
    only = render(HTMLConverter, pages, rect_colors={"page": "green"}).decode()
    assert html_tops(only, "green") == [50, 200]
    assert "border: gray" not in only and "border: black" not in only
    doc = PDFDocument(DATA)
    raw = [_vostrel.process_page(doc, p) for p in doc.get_pages()]
    assert "color:black;" in render(HTMLConverter, raw, layoutmode="exact").decode()
    exact = render(HTMLConverter, raw, layoutmode="exact", text_colors={"char": "red"}).decode()
    assert "color:red;" in exact and "color:black" not in exact


@pytest.mark.parametrize("kwargs, present, absent", [
    (dict(debug=1), ["border: cyan", "border: red", "border: black", "color:blue"], []),
    (dict(debug=7), ["border: cyan", "color:blue"], []),
    (dict(debug=-1), ["border: gray"], ["border: cyan", "color:blue"]),
    (dict(debug=1, rect_colors={"textbox": "olive"}), ["border: olive", "color:blue"],
     ["border: cyan", "border: gray"]),
    (dict(debug=1, text_colors={}), ["border: cyan"], ["color:blue"]),
])
def test_html_debug_maps(pages, kwargs, present, absent):
    html = render(HTMLConverter, pages, **kwargs).decode()
    for p in present:
        assert p in html
    for a in absent:
        assert a not in html


def test_html_scale_page_numbers_and_links(pages):
    html = render(HTMLConverter, pages, scale=2.0, showpageno=False).decode()
    assert html_tops(html, "gray") == [100, 400]
    assert '<a name="1">' not in html
    assert html.endswith('<div style="position:absolute; top:0px;">Page: '
                         '<a href="#1">1</a>, <a href="#2">2</a></div>\n</body></html>\n')
    assert '<a name="2">Page 2</a>' in render(HTMLConverter, pages).decode()


def test_hocr_words_and_trailer(pages):
    out = render(HOCRConverter, pages).decode()
    root = ET.fromstring(out)
    ns = {"h": "http://www.w3.org/1999/xhtml"}
    page_divs = root.findall(".//h:div[@class='ocr_page']", ns)
    assert len(page_divs) == 2
    words = [w.text for w in root.iter("{http://www.w3.org/1999/xhtml}span") if w.get("class") == "ocrx_word"]
    assert "Hello" in words and "Bold" in words and "page" in words
    bold = [w for w in root.iter("{http://www.w3.org/1999/xhtml}span") if w.text == "Bold"][0]
    assert "font-weight: bold" in bold.get("style")
    # Every word sits inside its page; the trailer follows the last page.
    assert out.index("Second") < out.rindex("</div>") < out.index("<!-- comment in the following line to debug -->")


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
@pytest.mark.parametrize("cls", CONVERTERS)
def test_interrupt_during_a_page_stops_its_writing(cls, exc, pages):
    class Out(Recorder):
        armed = False
        calls = 0

        def write(self, data):
            if self.armed:
                self.calls += 1
                raise exc()
            super().write(data)

    out = Out()
    conv = cls(None, out)
    out.armed = True
    with pytest.raises(exc):
        conv._receive_layout(pages[0])
    assert out.calls == 1
    out.armed = False
    before = len(out.chunks)
    conv._receive_layout(pages[1])
    assert len(out.chunks) > before


def test_write_calling_back_during_a_page_is_refused(pages):
    seen = []

    class Out(Recorder):
        def write(self, data):
            if conv is not None and not seen:
                try:
                    conv._receive_layout(pages[1])
                except RuntimeError as e:
                    seen.append(str(e))
            super().write(data)

    conv = None
    conv = XMLConverter(None, Out())
    conv._receive_layout(pages[0])
    assert seen == ["Already borrowed"]


def test_one_page_read_by_two_converters_at_once(pages):
    # Shared use of the page: two converters reading one page at once (one
    # writing from inside the other's write) both succeed.
    inner_out = io.BytesIO()
    inner = TextConverter(None, inner_out)

    class Out(Recorder):
        def write(self, data):
            if not inner_out.getvalue():
                inner._receive_layout(pages[0])
            super().write(data)

    outer = TextConverter(None, Out())
    outer._receive_layout(pages[0])
    assert inner_out.getvalue().decode() == _vostrel.extract_text(DATA, page_numbers=[0])


def npages(path):
    r = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True, check=True)
    return int(r.stdout)


@pytest.fixture(scope="module")
def cairo_file(tmp_path_factory):
    if shutil.which("pdftocairo") is None or shutil.which("qpdf") is None:
        pytest.skip("pdftocairo or qpdf is not installed")
    out = tmp_path_factory.mktemp("cairo") / "multipage.pdf"
    subprocess.run(["pdftocairo", "-pdf", os.path.join(FIXTURES, "multipage.pdf"), str(out)], check=True)
    return out


def test_real_file_xml_and_hocr_parse(cairo_file):
    doc = PDFDocument.from_path(str(cairo_file))
    pages = _vostrel.process_pages(doc)
    count = npages(cairo_file)
    assert count > 1 and len(pages) == count
    root = ET.fromstring(render(XMLConverter, pages))
    assert len(root.findall("page")) == count
    hocr = ET.fromstring(render(HOCRConverter, pages))
    assert len(hocr.findall(".//{http://www.w3.org/1999/xhtml}div[@class='ocr_page']")) == count
    with open(cairo_file, "rb") as f:
        assert render(TextConverter, pages).decode() == _vostrel.extract_text(f.read())
