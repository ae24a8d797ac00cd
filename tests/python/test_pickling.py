"""Pickling and copying: every object of the module either comes back as an
equal value (layout parameters, and literals and keywords as the shared object
of their name) or is refused with TypeError, never ending the process."""
import copy
import copyreg
import pickle

import pytest

import _vostrel
import tabledocs

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_layout_parameters_come_back_equal(protocol):
    for p in [_vostrel.LAParams(), _vostrel.LAParams(char_margin=3.5, boxes_flow=None, detect_vertical=True,
                                                     all_texts=True, line_overlap=0.25, word_margin=0.0)]:
        back = pickle.loads(pickle.dumps(p, protocol=protocol))
        assert type(back) is _vostrel.LAParams and back is not p
        assert repr(back) == repr(p)
    for c in (copy.copy, copy.deepcopy):
        p = _vostrel.LAParams(line_margin=0.75, boxes_flow=-0.5)
        q = c(p)
        assert q is not p and repr(q) == repr(p)
        q.line_margin = 1.0
        assert p.line_margin == 0.75


def test_a_subclass_of_the_layout_parameters_keeps_its_attributes():
    back = pickle.loads(pickle.dumps(Params(char_margin=4.0)))
    assert type(back) is Params and back.char_margin == 4.0 and back.note == "kept"


class Params(_vostrel.LAParams):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.note = "kept"


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("make, shared", [
    (_vostrel.LIT, True), (_vostrel.KWD, True), (_vostrel.PSLiteral, False), (_vostrel.PSKeyword, False)])
def test_names_come_back_as_the_shared_object_of_their_name(protocol, make, shared):
    for name in [b"Name", b"", b"\xff\x00 odd", "caf\u00e9"]:
        obj = make(name)
        back = pickle.loads(pickle.dumps(obj, protocol=protocol))
        assert type(back) is type(obj) and back.name == obj.name
        # Only a shared object comes back as itself; a constructed one as a
        # new object, never as the shared one.
        assert (back is obj) == shared
        if not shared:
            other = _vostrel.LIT(name) if type(obj) is _vostrel.PSLiteral else _vostrel.KWD(name)
            assert back is not other
    assert copy.copy(_vostrel.LIT("x")) is _vostrel.LIT("x")
    assert copy.deepcopy([_vostrel.KEYWORD_DICT_BEGIN])[0] is _vostrel.KWD("<<")


def test_refusal_is_the_interpreters_own_error():
    doc = _vostrel.PDFDocument(tabledocs.text_pages(1))
    for call in [lambda: pickle.dumps(doc, protocol=0), lambda: pickle.dumps(doc), lambda: copy.copy(doc),
                 lambda: doc.__reduce__(), lambda: doc.__reduce_ex__(2)]:
        with pytest.raises(TypeError, match=r"^cannot pickle '_vostrel\.PDFDocument' object$"):
            call()
    # The binding's bare base class is never made.
    base = type(doc).__mro__[-2]
    with pytest.raises(TypeError, match="^cannot create"):
        base(doc)
    with pytest.raises(TypeError):
        copyreg._reduce_ex(doc, 0)


# Every class of the module, and its objects as the module hands them out,
# pickled at every protocol, reduced and copied, in a process of its own so
# that an abort shows as the exit status.
SWEEP = r"""if True:
    import asyncio, copy, copyreg, io, os, pickle, tempfile
    import _vostrel, pdfgen, tabledocs

    data = tabledocs.pages_pdf([tabledocs.RULED, tabledocs.TEXT_ONLY])
    doc = _vostrel.PDFDocument(data)
    # Paths, a form, an image and a column of vertical text.
    rich = pdfgen.page_with(
        "10 10 50 50 re S 0 0 m 10 20 30 40 50 60 c S 0 0 m 100 100 l S q 1 0 0 1 72 200 cm /Fm1 Do Q "
        "q 20 0 0 20 300 300 cm /Im1 Do Q "
        "BT /F1 10 Tf 400 700 Td (A) Tj 0 -12 Td (B) Tj 0 -12 Td (C) Tj 0 -12 Td (D) Tj ET",
        "/Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Im1 7 0 R >>",
        ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         pdfgen.stream("/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Resources << /Font << /F1 5 0 R >> >>",
                       "BT /F1 9 Tf 0 10 Td (form) Tj ET"),
         pdfgen.stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8", b"\x00\xff\xff\x00")])
    made = []

    def make(f):
        try:
            made.append(f())
        except Exception:
            pass

    for cls in [getattr(_vostrel, n) for n in _vostrel.__all__ if isinstance(getattr(_vostrel, n), type)]:
        make(cls)
    makers = [
        lambda: _vostrel.LAParams(), lambda: _vostrel.LIT("a"), lambda: _vostrel.KWD("b"),
        lambda: _vostrel.PSLiteral("c"), lambda: _vostrel.PSKeyword("d"), lambda: _vostrel.Arcfour(b"key"),
        lambda: _vostrel.CCITTG4Parser(8), lambda: _vostrel.CCITTFaxDecoder(8),
        lambda: _vostrel.CCITTFaxDecoder({"Columns": 8}), lambda: _vostrel.PDFResourceManager(),
        lambda: _vostrel.PSBaseParser(io.BytesIO(b"1 2 /a")), lambda: _vostrel.PSStackParser(io.BytesIO(b"1")),
        lambda: _vostrel.PDFParser(io.BytesIO(data)), lambda: doc, lambda: doc.catalog,
        lambda: doc.getobj(1), lambda: doc.getobj(4), lambda: doc.getobj(5),
        lambda: list(_vostrel.PDFPage.create_pages(doc)), lambda: _vostrel.NumberTree({"Nums": [1, 2]}),
        lambda: _vostrel.CMap(), lambda: _vostrel.UnicodeMap(), lambda: _vostrel.CMapDB.get_cmap("Identity-H"),
        lambda: _vostrel.CMapDB.get_cmap("OneByteIdentityH"), lambda: _vostrel.CMapDB(), lambda: _vostrel.EncodingDB(),
        lambda: _vostrel.ImageWriter(tempfile.mkdtemp()), lambda: _vostrel.Plane((0, 0, 10, 10)),
        lambda: iter(_vostrel.Plane((0, 0, 10, 10))), lambda: _vostrel.LTAnno(" "),
        lambda: _vostrel.extract_pages(data), lambda: doc.get_pages(),
        lambda: _vostrel.extract_pages(rich, laparams=_vostrel.LAParams(detect_vertical=True)),
        lambda: _vostrel.extract_pages(rich, laparams=_vostrel.LAParams(all_texts=True)),
        lambda: _vostrel.PDFFont(None, {65: 500}), lambda: _vostrel.PDFCIDFont(None, {"Encoding": "Identity-H"}),
        lambda: _vostrel.TextConverter(_vostrel.PDFResourceManager(), io.StringIO()),
        lambda: _vostrel.HTMLConverter(_vostrel.PDFResourceManager(), io.BytesIO()),
        lambda: _vostrel.XMLConverter(_vostrel.PDFResourceManager(), io.BytesIO()),
        lambda: _vostrel.HOCRConverter(_vostrel.PDFResourceManager(), io.BytesIO()),
        lambda: _vostrel.TagExtractor(_vostrel.PDFResourceManager(), io.BytesIO()),
        lambda: _vostrel.extract_tables_stream_from_document(doc, [tabledocs.GEOMETRY] * 2),
        lambda: _vostrel.extract_pages_async_from_document(doc),
    ]
    for f in makers:
        make(f)
    # Containers and the items and iterators inside them.
    todo = list(made)
    while todo:
        obj = todo.pop()
        if isinstance(obj, (list, tuple)):
            made.extend(obj)
            todo.extend(obj)
        elif type(obj).__module__ == "_vostrel" and hasattr(type(obj), "__iter__") and \
                type(obj).__name__ not in ("PyTableStream", "PyPlaneIter", "PyLTPageIter", "Plane"):
            made.append(iter(obj))
            items = list(obj)
            made.extend(items)
            todo.extend(items)
    objs = [o for o in made if type(o).__module__ == "_vostrel"]
    # Objects whose __init__ never ran, of every class.
    classes = {type(o) for o in objs} | {getattr(_vostrel, n) for n in _vostrel.__all__}
    for cls in [c for c in classes if isinstance(c, type)]:
        try:
            objs.append(cls.__new__(cls))
        except TypeError:
            pass

    def outcome(f):
        try:
            f()
            return "ok"
        except TypeError as e:
            assert "pickle" in str(e) or "initialized" in str(e) or "cannot create" in str(e), str(e)
            return "refused"

    seen = {}
    for o in objs:
        results = set()
        for p in range(pickle.HIGHEST_PROTOCOL + 1):
            results.add(outcome(lambda: pickle.loads(pickle.dumps(o, protocol=p))))
            results.add(outcome(lambda: o.__reduce_ex__(p)))
        for f in [lambda: o.__reduce__(), lambda: copy.copy(o), lambda: copy.deepcopy(o),
                  lambda: copyreg._reduce_ex(o, 0), lambda: object.__reduce__(o), lambda: object.__reduce_ex__(o, 1)]:
            results.add(outcome(f))
        seen.setdefault(type(o).__name__, set()).update(results)
    print(len(seen), sorted(n for n, r in seen.items() if "ok" in r))
"""


def test_every_class_pickles_and_copies_or_refuses():
    rc, out, err = tabledocs.run_python(SWEEP)
    assert (rc, err) == (0, ""), err
    count, picklable = out.split(" ", 1)
    # Most classes of the module were reached, and only the value classes pickle.
    assert int(count) >= 45
    assert picklable.strip() == "['LAParams', 'PSKeyword', 'PSLiteral']"
