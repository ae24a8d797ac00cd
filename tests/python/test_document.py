"""PDFDocument and PDFPage: opening, objects, pages, labels, cross-reference
data and the cached page conversions."""
import array
import gc
import mmap
import os
import sys
import threading
import time
import weakref

import pytest

import pdfgen
from _vostrel import PDFDocument, PDFPage, PDFStream

import quorvale.pdftypes
import quorvale.psparser


def build(objects, trailer="/Root 1 0 R"):
    b = pdfgen.PdfBuilder()
    for num, body in objects.items():
        b.set(num, body)
    b.trailer(trailer)
    return b.build()


# Catalog 1 with labels, pages 2 (inheriting a box and rotation), pages 3..5,
# content 6 (Flate), font 7, info 8 with references.
DOC_OBJECTS = {
    1: "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> >>",
    2: "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Rotate 90 >>",
    3: "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> "
       "/Annots [10 0 R 99 0 R << /Subtype /Link >>] >>",
    4: "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 300.5 400] /CropBox [11 21 299 399] "
       "/BleedBox [0 0 1 1] /TrimBox [0 0 2 2] /ArtBox [0 0 3 3] /Annots 11 0 R >>",
    5: "<< /Type /Page /Parent 2 0 R /Annots 12 0 R >>",
    6: pdfgen.stream("/Filter /FlateDecode", __import__("zlib").compress(b"BT /F1 12 Tf (Hi) Tj ET")),
    7: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    8: "<< /Title (Report) /Author 9 0 R /Keywords [9 0 R 9 0 R] /Loop 13 0 R /Kind /Memo >>",
    9: "(Ann)",
    10: "<< /Subtype /Text /Contents (note) >>",
    11: "[98 0 R 97 0 R]",
    12: "<< /NotAn /Array >>",
    13: "[13 0 R]",
}
DOC = build(DOC_OBJECTS, "/Root 1 0 R /Info 8 0 R")


def pages_failing_at_third():
    return build({
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        5: "<< /Type /Page /Parent 2 0 R >>",
        6: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    })


# --- opening ---------------------------------------------------------------

@pytest.mark.parametrize("make", [
    bytes, bytearray, memoryview, lambda d: memoryview(bytearray(d)), lambda d: array.array("B", d),
])
def test_bytes_like_input(make):
    doc = PDFDocument(make(DOC))
    assert doc.page_count() == 3
    assert [p.pageid for p in doc.get_pages()] == [3, 4, 5]


def test_memory_map_input(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(DOC)
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        assert PDFDocument(m).page_count() == 3


@pytest.mark.parametrize("args, kwargs, error, message", [
    (("x.pdf",), {}, TypeError, "data must be a bytes-like object"),
    ((array.array("i", [1]),), {}, TypeError, "data must be a bytes-like object"),
    ((b"not a pdf",), {}, ValueError, "Failed to parse PDF: "),
    ((DOC,), {"password": b"x"}, TypeError, "argument 'password': "),
    # The password and the flag are checked before the data.
    (("x.pdf",), {"password": None}, TypeError, "argument 'password': "),
    (("x.pdf",), {"caching": 1}, TypeError, "argument 'caching': "),
    ((DOC,), {"caching": None}, TypeError, "argument 'caching': "),
    ((), {}, TypeError, "PDFDocument() missing required argument 'data'"),
])
def test_constructor_errors(args, kwargs, error, message):
    with pytest.raises(error) as e:
        PDFDocument(*args, **kwargs)
    assert message in str(e.value)
    assert e.value.__cause__ is None


def test_from_path(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(DOC)
    doc = PDFDocument.from_path(str(path), caching=False)
    os.unlink(path)  # the map outlives the file name
    assert type(doc) is PDFDocument
    assert doc.page_mediaboxes()[1] == (10.0, 20.0, 300.5, 400.0)
    assert doc.getobj(9) == b"Ann"


@pytest.mark.parametrize("make_path, error, message", [
    (lambda d: d / "doc.pdf", TypeError, "argument 'path': "),  # a path object, not a str
    (lambda d: str(d / "missing.pdf"), ValueError,
     "Failed to open PDF: " + os.strerror(2) + " (os error 2)"),
    (lambda d: str(d), ValueError, "Failed to mmap PDF: "),
    (lambda d: str(d / "text.txt"), ValueError, "Failed to parse PDF: "),
])
def test_from_path_errors(tmp_path, make_path, error, message):
    (tmp_path / "doc.pdf").write_bytes(DOC)
    (tmp_path / "text.txt").write_text("hello")
    with pytest.raises(error) as e:
        PDFDocument.from_path(make_path(tmp_path))
    assert str(e.value).startswith(message)


def test_signatures_and_docs():
    import inspect
    assert PDFDocument.__text_signature__ == '(data, password="", caching=True)'
    assert PDFDocument.__doc__ == ("PDF Document - main entry point for PDF parsing.\n\n"
                                   "Creates a document from PDF bytes and provides access to pages.")
    assert list(inspect.signature(PDFDocument.from_path).parameters) == ["path", "password", "caching"]
    assert PDFDocument.from_path.__doc__.startswith("Create a new PDFDocument from a file path")
    docs = {
        "get_pages": "Get an iterator over pages in the document.\n\nReturns:\n    List of PDFPage objects",
        "page_count": "Get the total number of pages in the document.",
        "get_page": "Get a single page by index.",
        "getobj": "Resolve an indirect object by ID.",
        "xref_fallbacks": "Get fallback flags for each xref table.",
        "catalog": "Get document catalog dictionary.",
    }
    for name, doc in docs.items():
        assert getattr(PDFDocument, name).__doc__ == doc
    members = [n for n in vars(PDFDocument) if not n.startswith("_")]
    assert members == ["from_path", "get_pages", "page_count", "page_mediaboxes", "get_page_labels",
                       "get_page", "info", "xrefs", "xref_objids", "xref_fallbacks", "catalog", "getobj"]


# --- objects ---------------------------------------------------------------

@pytest.mark.parametrize("caching", [True, False])
def test_getobj_returns_one_object_per_number(caching):
    doc = PDFDocument(DOC, caching=caching)
    catalog = doc.getobj(1)
    assert doc.getobj(1) is catalog
    assert isinstance(catalog["Type"], quorvale.psparser.PSLiteral) and catalog["Type"].name == b"Catalog"
    assert isinstance(catalog["Pages"], quorvale.pdftypes.PDFObjRef)
    assert catalog["Pages"].doc is doc and catalog["Pages"].objid == 2
    catalog["Mine"] = 1
    assert doc.getobj(1)["Mine"] == 1
    stream = doc.getobj(6)
    assert isinstance(stream, PDFStream) and stream.get_data() == b"BT /F1 12 Tf (Hi) Tj ET"


def test_getobj_errors_store_nothing(monkeypatch):
    doc = PDFDocument(DOC)
    for _ in range(2):
        with pytest.raises(ValueError, match="^Failed to resolve object: PDF object not found: 50$"):
            doc.getobj(50)
    # A conversion that fails (the companion package missing) stores nothing:
    # a later call converts again.
    monkeypatch.setitem(sys.modules, "quorvale.psparser", None)
    with pytest.raises(ImportError):
        doc.getobj(7)
    monkeypatch.undo()
    assert doc.getobj(7)["BaseFont"].name == b"Helvetica"


@pytest.mark.parametrize("call, error", [
    (lambda d: d.getobj(-1), OverflowError),
    (lambda d: d.getobj(2 ** 32), OverflowError),
    (lambda d: d.getobj("1"), TypeError),
    (lambda d: d.get_page(-1), OverflowError),
    (lambda d: d.get_page(1.0), TypeError),
])
def test_argument_errors(call, error):
    with pytest.raises(error):
        call(PDFDocument(DOC))


def test_info_resolves_references():
    info, = PDFDocument(DOC).info
    assert info["Title"] == b"Report" and info["Author"] == b"Ann"
    # A reference repeated inside one value becomes None the second time; a
    # self-referencing array ends.
    assert info["Keywords"] == [b"Ann", None]
    assert info["Loop"] == [None]
    assert info["Kind"].name == b"Memo"


def test_trailers_and_catalog_keep_references_bound_to_the_document():
    doc = PDFDocument(DOC)
    trailer, = doc.xrefs
    assert trailer["Size"] == 14
    root = trailer["Root"]
    assert isinstance(root, quorvale.pdftypes.PDFObjRef) and root.doc is doc and root.objid == 1
    assert root.resolve() is doc.getobj(1)
    assert doc.catalog["Pages"].doc is doc and doc.catalog["Type"].name == b"Catalog"
    assert doc.catalog is not doc.catalog  # built anew at every read
    assert doc.xref_objids == [list(range(1, 14))]
    assert doc.xref_fallbacks == [False]


def with_update(data):
    """`data` with an incremental update that replaces object 7."""
    start = data.rindex(b"startxref")
    prev = int(data[start + 9:].split()[0])
    body = b"7 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"
    offset = len(data)
    xref = len(data) + len(body)
    tail = (b"xref\n7 1\n%010d 00000 n \ntrailer\n<< /Size 14 /Root 1 0 R /Prev %d >>\n"
            b"startxref\n%d\n%%%%EOF\n" % (offset, prev, xref))
    return data + body + tail


@pytest.mark.parametrize("data, objids, fallbacks", [
    (with_update(DOC), [[7], list(range(1, 14))], [False, False]),
    # A broken startxref: the sections are rebuilt by scanning the file.
    (DOC[:DOC.rindex(b"startxref")] + b"startxref\n1\n%%EOF\n", None, [True]),
])
def test_cross_reference_sections_line_up(data, objids, fallbacks):
    doc = PDFDocument(data)
    assert len(doc.xrefs) == len(doc.xref_objids) == len(doc.xref_fallbacks)
    assert doc.xref_fallbacks[-len(fallbacks):] == fallbacks
    if objids is not None:
        assert doc.xref_objids == objids
        assert doc.getobj(7)["BaseFont"].name == b"Courier"
    assert doc.page_count() == 3


# --- pages -----------------------------------------------------------------

def test_pages_and_boxes():
    doc = PDFDocument(DOC)
    pages = doc.get_pages()
    assert [p.pageid for p in pages] == [3, 4, 5]
    assert [p.label for p in pages] == ["i", "ii", "A-1"]
    assert [p.rotate for p in pages] == [90, 90, 90]
    p = pages[1]
    assert (p.mediabox, p.cropbox, p.bleedbox, p.trimbox, p.artbox) == (
        (10.0, 20.0, 300.5, 400.0), (11.0, 21.0, 299.0, 399.0), (0.0, 0.0, 1.0, 1.0),
        (0.0, 0.0, 2.0, 2.0), (0.0, 0.0, 3.0, 3.0))
    # Without boxes of its own a page has the inherited media box; the crop
    # box defaults to it and the other boxes are absent.
    q = pages[0]
    assert q.mediabox == q.cropbox == (0.0, 0.0, 612.0, 792.0)
    assert (q.bleedbox, q.trimbox, q.artbox) == (None, None, None)
    assert doc.page_mediaboxes() == [(0.0, 0.0, 612.0, 792.0), (10.0, 20.0, 300.5, 400.0),
                                     (0.0, 0.0, 612.0, 792.0)]
    assert doc.get_page_labels() == ["i", "ii", "A-1"]


def test_every_call_makes_new_page_objects():
    doc = PDFDocument(DOC)
    first, second = doc.get_pages(), doc.get_pages()
    assert all(a is not b for a, b in zip(first, second))
    assert [repr(p) for p in first] == [repr(p) for p in second]
    assert doc.get_page(2) is not doc.get_page(2)
    assert repr(doc.get_page(2)) == repr(first[2])


def test_page_tree_failing_at_its_third_page():
    doc = PDFDocument(pages_failing_at_third())
    with pytest.raises(ValueError, match="^Failed to get page 2: PDF syntax error: MediaBox missing$"):
        doc.get_pages()
    with pytest.raises(ValueError, match="^Failed to get page 2: "):
        doc.get_page(2)
    assert doc.get_page(3).mediabox == (0.0, 0.0, 300.0, 300.0)
    with pytest.raises(ValueError, match="^Failed to get mediaboxes: "):
        doc.page_mediaboxes()


def test_missing_pages_and_labels():
    doc = PDFDocument(pdfgen.simple_page(b""))
    with pytest.raises(ValueError, match="^Failed to get page 5: invalid argument: page index out of range$"):
        doc.get_page(5)
    with pytest.raises(ValueError, match="^Failed to get page labels: document has no page labels$"):
        doc.get_page_labels()
    no_count = build({1: "<< /Type /Catalog /Pages 2 0 R >>", 2: "<< /Type /Pages /Kids [] >>"})
    assert PDFDocument(no_count).page_count() == 0


@pytest.mark.parametrize("mediabox, text", [
    ("[0 0 612 792]", "Some((0.0, 0.0, 612.0, 792.0))"),
    ("[0.00001 -0.0 595.28 20000000000000000]", "Some((1e-5, -0.0, 595.28, 2e16))"),
    ("[0.0001 1 2 15000000000000000]", "Some((0.0001, 1.0, 2.0, 1.5e16))"),
])
def test_page_repr(mediabox, text):
    doc = PDFDocument(build({
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        4: "<< /Type /Page /Parent 2 0 R /MediaBox %s /Rotate -90 >>" % mediabox,
    }))
    assert repr(doc.get_page(0)) == "PDFPage(pageid=4, mediabox=%s, rotate=270)" % text


def test_pages_cannot_be_constructed():
    with pytest.raises(TypeError):
        PDFPage()
    blank = PDFPage.__new__(PDFPage)
    for read in (repr, lambda p: p.attrs, lambda p: p.pageid, lambda p: p.annots):
        with pytest.raises(TypeError, match="^expected an initialized "):
            read(blank)
    blank_doc = PDFDocument.__new__(PDFDocument)
    with pytest.raises(TypeError, match="^expected an initialized "):
        blank_doc.get_pages()
    with pytest.raises(TypeError, match="PDFDocument"):
        PDFStream({}, b"", blank_doc).get_data()


def test_page_properties_are_read_only():
    page = PDFDocument(DOC).get_page(0)
    for name in ("pageid", "mediabox", "label", "attrs"):
        with pytest.raises(AttributeError):
            setattr(page, name, None)
    assert PDFPage.attrs.__doc__ == "Get page attributes dict (resolved)"
    assert PDFPage.mediabox.__doc__ == "Media box (physical page size) as (x0, y0, x1, y1)"


def test_attrs_and_resources_are_converted_once():
    doc = PDFDocument(DOC)
    page = doc.get_page(0)
    attrs = page.attrs
    assert page.attrs is attrs
    assert attrs["Type"] == "Page"  # names as str
    assert attrs["Resources"]["Font"]["F1"]["BaseFont"] == "Helvetica"  # references resolved
    assert attrs["MediaBox"] == [0, 0, 612, 792] and attrs["Rotate"] == 90  # inherited
    assert attrs["Contents"].get_data() == b"BT /F1 12 Tf (Hi) Tj ET"
    attrs["Added"] = 1
    assert page.attrs["Added"] == 1
    resources = page.resources
    assert resources is page.resources
    ref = resources["Font"]["F1"]
    assert isinstance(ref, quorvale.pdftypes.PDFObjRef) and ref.doc is doc and ref.objid == 7
    # The parent's kids lead back to this page: the cycle closes with None.
    assert attrs["Parent"]["Kids"][0]["Parent"] is None


def reachable_containers(values):
    """Distinct dicts and lists reachable from `values`."""
    seen = {}
    todo = list(values)
    while todo:
        v = todo.pop()
        if isinstance(v, (dict, list)) and id(v) not in seen:
            seen[id(v)] = v
            todo.extend(v.values() if isinstance(v, dict) else v)
    return seen


def test_attrs_of_all_pages_share_what_the_document_converted():
    # Every page's /Parent leads to the whole tree: converted once for the
    # document, not once per page (3,000 pages, 6 kids per node).
    n = 3000
    doc = PDFDocument(pdfgen.page_tree(n, 6))
    pages = list(doc.get_pages())
    attrs = [p.attrs for p in pages]
    # Pages 0-5 hang under one node, 6-11 under the next, both under one.
    first, sibling, cousin = attrs[0], attrs[1], attrs[6]
    assert first["Parent"] is sibling["Parent"]
    assert first["Parent"] is not cousin["Parent"]
    assert first["Parent"]["Parent"] is cousin["Parent"]["Parent"]
    assert first["Parent"]["Parent"]["Kids"][1]["Kids"][0] is cousin["Parent"]["Kids"][0]
    assert first["Resources"]["Font"]["F1"] is attrs[-1]["Resources"]["Font"]["F1"]

    def root_of(a):
        node = a["Parent"]
        while node.get("Parent") is not None:
            node = node["Parent"]
        return node

    root = root_of(first)
    assert root["Count"] == n
    # Each page leads up to the one root object, and its own values are read
    # as before: inherited and resolved, kids without their parent.
    for i, a in enumerate(attrs):
        assert root_of(a) is root
        assert a["Type"] == "Page" and a["MediaBox"] == [0, 0, 612, 792]
        assert a["Resources"]["Font"]["F1"]["BaseFont"] == "Helvetica"
        kids = a["Parent"]["Kids"]
        assert a["Parent"]["Count"] == len(kids) and all(k["Parent"] is None for k in kids)
    assert attrs[1234]["Contents"].get_data() == b"BT /F1 12 Tf 72 700 Td (Page 1234) Tj ET"
    # Linear: a few containers per page, not a tree per page.
    assert len(reachable_containers(attrs)) < 12 * n


@pytest.mark.parametrize("index, expected", [
    # Resolved elements only: the unresolvable reference is left out.
    (0, [{"Subtype": "Text", "Contents": b"note"}, {"Subtype": "Link"}]),
    (1, []),  # a reference to an array of unresolvable references
    (2, []),  # a reference to something that is not an array
])
def test_annotations(index, expected):
    page = PDFDocument(DOC).get_page(index)
    annots = page.annots
    assert annots == expected
    assert page.annots is annots


def test_page_without_annotations_keeps_one_list():
    page = PDFDocument(pdfgen.simple_page(b"")).get_page(0)
    assert page.annots == [] and page.annots is page.annots


def test_failed_conversion_falls_back_without_storing(monkeypatch):
    page = PDFDocument(DOC).get_page(0)
    monkeypatch.setitem(sys.modules, "quorvale.pdftypes", None)
    first = page.resources
    assert first == {} and page.resources is not first
    monkeypatch.undo()
    resources = page.resources
    assert resources["Font"]["F1"].objid == 7 and page.resources is resources


def test_two_threads_reading_resources_get_one_dict(monkeypatch):
    calls = []

    class SlowRef(quorvale.pdftypes.PDFObjRef):
        def __init__(self, *args):
            calls.append(1)
            time.sleep(0.05)  # lets the other thread run into the held cache
            super().__init__(*args)

    monkeypatch.setattr(quorvale.pdftypes, "PDFObjRef", SlowRef)
    page = PDFDocument(DOC).get_page(0)
    barrier = threading.Barrier(2)
    results = [None, None]

    def read(i):
        barrier.wait()
        results[i] = page.resources

    threads = [threading.Thread(target=read, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=30)
    assert not any(t.is_alive() for t in threads)
    assert results[0] is results[1] and isinstance(results[0]["Font"]["F1"], SlowRef)
    assert len(calls) == 1  # built once


def test_reentrant_read_during_a_build_falls_back(monkeypatch):
    page = PDFDocument(DOC).get_page(0)
    seen = []

    class Reentrant(quorvale.pdftypes.PDFObjRef):
        def __init__(self, *args):
            seen.append(page.resources)  # asked again while being built
            super().__init__(*args)

    monkeypatch.setattr(quorvale.pdftypes, "PDFObjRef", Reentrant)
    resources = page.resources
    assert seen == [{}] and page.resources is resources and "Font" in resources


def test_pages_keep_the_document_alive_and_cycles_are_collected():
    doc = PDFDocument(DOC)
    page = doc.get_page(0)
    doc.getobj(1)["Self"] = doc  # document -> its object cache -> document
    page.attrs["Page"] = page
    refs = [weakref.ref(doc), weakref.ref(page)]
    del doc
    gc.collect()
    assert refs[0]() is not None
    assert page.resources["Font"]["F1"].resolve()["BaseFont"].name == b"Helvetica"
    del page
    gc.collect()
    assert [r() for r in refs] == [None, None]
