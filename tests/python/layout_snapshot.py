"""What a layout road hands to Python, as digests: the item trees (class, every
property, the instance dictionary, text, length and repr of every item) and the
bytes each converter writes, per document and road.

The digests of the current build are kept in tests/fixtures/layout_golden.json;
test_layout_equivalence.py compares against them, so a faster layout road must
give the same objects and bytes. After a deliberate change of output, rewrite
the file:

    PYTHONPATH=build/python python3 tests/python/layout_snapshot.py --write

and `--dump DIR` writes the full trees and converter outputs for a diff.
"""
import hashlib
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The stand-in for the companion package, as conftest.py sets it up.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "python"))

import _vostrel  # noqa: E402
import pdfgen  # noqa: E402
from support import render  # noqa: E402
from _vostrel import HOCRConverter, HTMLConverter, LAParams, PDFDocument, TextConverter, XMLConverter  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(HERE), "fixtures")
GOLDEN = os.path.join(FIXTURES, "layout_golden.json")

# objstm_pdftex.pdf is left out: 150 pages of what multipage.pdf already has.
FIXTURE_FILES = ("sample.pdf", "multipage.pdf", "tables_calc.pdf", "tables_latex.pdf",
                 "tables_reportlab.pdf", "filters_reportlab.pdf", "type3_flipped.pdf",
                 "aes256_objstm_cr_tail.pdf", os.path.join("images", "images_latex.pdf"))

# Text in two fonts and colour spaces, marked content, rotated and vertical
# placement, every kind of path (dashed, even-odd, curves, rectangles, lines),
# a form with text and an inline image inside it.
DRAWN_CONTENT = (
    "/P << /MCID 3 >> BDC BT /F1 12 Tf 1 0 0 rg 20 160 Td (Hello A&B <x>) Tj ET EMC "
    "BT /F2 9 Tf /CS0 cs 0.25 sc 0 0 1 RG 1 Tr 20 140 Td (Bold words here) Tj ET "
    "BT /F1 10 Tf 0 1 -1 0 190 40 Tm (Turned) Tj ET "
    "BT /F1 8 Tf 0.2 0.4 0.6 0.1 k 20 120 Td 12 TL (Line one) Tj T* (Line two follows) Tj ET "
    "q [3 2] 1 d 2 w 0 0 0 RG 10 10 m 90 10 l S Q "
    "q 0.5 g 100 10 40 30 re f Q "
    "q 150 10 m 160 40 180 40 190 10 c 170 20 l h B* Q "
    "q 10 50 m 60 50 l 60 80 l 10 80 l h f Q "
    "/Span << /MCID 4 >> BDC 5 w 120 60 m 180 90 l S EMC "
    "q 1 0 0 1 100 100 cm /Fm1 Do Q "
    "q 20 0 0 10 20 95 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\x7f\x80\xff EI Q")

FORM = "BT /F1 7 Tf 2 2 Td (In a form) Tj ET 0 0 30 12 re S"


def drawn_page():
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 200 200] >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
             "/ColorSpace << /CS0 /DeviceGray >> /XObject << /Fm1 7 0 R >> >> >>")
    b.set(4, pdfgen.stream("", DRAWN_CONTENT))
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>")
    b.set(7, pdfgen.stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] "
                           "/Resources << /Font << /F1 5 0 R >> >>", FORM))
    b.set(9, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Rotate 90 "
             "/Resources << /Font << /F1 5 0 R >> >> >>")
    b.set(10, pdfgen.stream("", "BT /F1 11 Tf 30 150 Td (Second page, rotated) Tj 0 -14 Td "
                                "(and a second line of words) Tj ET"))
    return b.build()


def documents():
    """(name, bytes) of every document the snapshot covers."""
    docs = []
    for rel in FIXTURE_FILES:
        with open(os.path.join(FIXTURES, rel), "rb") as f:
            docs.append((rel.replace(os.sep, "/"), f.read()))
    docs.append(("drawn", drawn_page()))
    return docs


def extract_pages_with_password(data, **kwargs):
    if data.find(b"/Encrypt") >= 0:
        kwargs["password"] = "user"
    return _vostrel.extract_pages(data, **kwargs)


def processed_pages(data):
    doc = PDFDocument(data, password="user") if data.find(b"/Encrypt") >= 0 else PDFDocument(data)
    return _vostrel.process_pages(doc)


# The layout roads: a name and how to get the pages of a document.
ROADS = (
    ("default", lambda data: extract_pages_with_password(data)),
    ("flat", lambda data: extract_pages_with_password(
        data, laparams=LAParams(boxes_flow=None, detect_vertical=True, all_texts=True))),
    ("processed", processed_pages),
)

CONVERTERS = (
    ("text", TextConverter, {}),
    ("xml", XMLConverter, {}),
    ("html", HTMLConverter, {}),
    ("html_debug", HTMLConverter, {"debug": 1, "layoutmode": "exact"}),
    ("hocr", HOCRConverter, {}),
)


def value_text(value):
    """A stable text of an attribute value: repr, with namespaces opened."""
    if type(value).__name__ == "SimpleNamespace":
        return "ns(" + ", ".join("%s=%s" % (k, value_text(v)) for k, v in sorted(vars(value).items())) + ")"
    return repr(value)


def read(obj, name):
    try:
        return value_text(getattr(obj, name))
    except Exception as e:  # noqa: BLE001 - what a property raises is part of the record
        return "raises %s" % type(e).__name__


def describe(item):
    cls = type(item)
    props = sorted(n for n in dir(cls) if isinstance(getattr(cls, n, None), property))
    # The default repr holds the object's address.
    out = [cls.__name__, re.sub(r" at 0x[0-9a-fA-F]+", "", repr(item))]
    out += ["%s=%s" % (n, read(item, n)) for n in props]
    out += ["dict.%s=%s" % (k, value_text(v)) for k, v in sorted(vars(item).items())]
    if hasattr(cls, "get_text"):
        out.append("text=%r" % (item.get_text(),))
    if hasattr(cls, "__len__"):
        out.append("len=%d" % len(item))
    return out


def tree_lines(items, depth=0, out=None):
    if out is None:
        out = []
    for item in items:
        out.append("  " * depth + " | ".join(describe(item)))
        if hasattr(type(item), "__iter__"):
            tree_lines(item, depth + 1, out)
    return out


def page_lines(pages):
    lines = []
    for page in pages:
        lines.append(" | ".join(describe(page)))
        tree_lines(page, 1, lines)
    return lines


def outputs(data):
    """{road: text} and {road/converter: bytes} of one document."""
    texts = {}
    for road, make in ROADS:
        pages = make(data)
        texts[road] = "\n".join(page_lines(pages)).encode("utf-8", "surrogatepass")
        for conv_name, cls, kwargs in CONVERTERS:
            texts[road + "/" + conv_name] = render(cls, pages, **kwargs)
    return texts


def digests(data):
    return {k: hashlib.sha256(v).hexdigest() for k, v in outputs(data).items()}


def snapshot():
    return {name: digests(data) for name, data in documents()}


def main(argv):
    if argv[:1] == ["--write"]:
        with open(GOLDEN, "w") as f:
            json.dump(snapshot(), f, indent=1, sort_keys=True)
            f.write("\n")
    elif argv[:1] == ["--dump"] and len(argv) == 2:
        for name, data in documents():
            for key, value in outputs(data).items():
                path = os.path.join(argv[1], name.replace("/", "_") + "." + key.replace("/", "."))
                os.makedirs(argv[1], exist_ok=True)
                with open(path, "wb") as f:
                    f.write(value)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
