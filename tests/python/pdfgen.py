"""Writes small test PDFs from readable object texts.

Twin of tests/core/support/pdf_builder.h: stream lengths, the cross-reference
table, offsets and startxref are computed. Usable as a library or as
    python3 tests/python/pdfgen.py TEMPLATE.in OUT.pdf
where a template holds "N 0 obj ... endobj" objects, "/Length %LEN%" before a
stream, and optionally a first line "%TRAILER <entries>".
"""
import re
import sys


def _b(x):
    return x if isinstance(x, bytes) else x.encode("latin-1")


def stream(dict_text, data):
    data = _b(data)
    return b"<< " + _b(dict_text) + b" /Length " + str(len(data)).encode() + b" >>\nstream\n" + data + b"\nendstream"


class PdfBuilder:
    def __init__(self, version="1.7"):
        self.objects = {}
        self.trailer_text = b"/Root 1 0 R"
        self.version = version
        self.with_xref = True
        self.offset_delta = 0

    def set(self, num, body):
        self.objects[num] = _b(body)
        return self

    def add(self, body):
        num = max(self.objects, default=0) + 1
        self.set(num, body)
        return num

    def add_stream(self, dict_text, data):
        return self.add(stream(dict_text, data))

    def trailer(self, extra):
        self.trailer_text = _b(extra)
        return self

    def without_xref(self):
        self.with_xref = False
        return self

    def shift_offsets(self, delta):
        self.offset_delta = delta
        return self

    def build(self):
        out = bytearray(b"%PDF-" + self.version.encode() + b"\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for num in sorted(self.objects):
            offsets[num] = len(out)
            out += str(num).encode() + b" 0 obj\n" + self.objects[num] + b"\nendobj\n"
        size = max(self.objects, default=0) + 1
        xref_pos = len(out)
        if self.with_xref:
            out += b"xref\n0 %d\n0000000000 65535 f \n" % size
            for n in range(1, size):
                if n in offsets:
                    out += b"%010d 00000 n \n" % (offsets[n] + self.offset_delta)
                else:
                    out += b"0000000000 65535 f \n"
            out += b"trailer\n<< /Size %d " % size + self.trailer_text + b" >>\n"
        out += b"startxref\n%d\n%%%%EOF\n" % (xref_pos if self.with_xref else 0)
        return bytes(out)


def from_template(text):
    text = _b(text)
    b = PdfBuilder()
    if text.startswith(b"%TRAILER"):
        first, _, text = text.partition(b"\n")
        b.trailer(first[9:])
    for m in re.finditer(rb"(\d+)\s+0\s+obj\s*\n?([\s\S]*?)\nendobj", text):
        content = m.group(2)
        s = content.find(b"stream\n")
        e = content.rfind(b"\nendstream")
        if b"%LEN%" in content and s >= 0 and e >= s + 7:
            content = content.replace(b"%LEN%", str(e - (s + 7)).encode(), 1)
        b.set(int(m.group(1)), content)
    return b.build()


def numbered_pages(n, content="BT /F1 12 Tf 72 700 Td (Page %d) Tj ET"):
    """n pages with a Helvetica F1 among the page tree's resources; `content`
    is each page's stream, with %d replaced by the page's index when present."""
    b = PdfBuilder()
    kids = " ".join("%d 0 R" % (10 + 2 * i) for i in range(n))
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] "
             "/Resources << /Font << /F1 3 0 R >> >> >>" % (kids, n))
    b.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for i in range(n):
        b.set(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>" % (11 + 2 * i))
        b.set(11 + 2 * i, stream("", content % i if "%d" in content else content))
    return b.build()


def page_with(content, resources="", objects=()):
    """One 612 x 792 page: catalog 1, pages 2, page 3 with the resource
    entries `resources`, content 4; `objects` are the bodies of 5, 6, ..."""
    b = PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << %s >> >>" % resources)
    b.set(4, stream("", content))
    for num, body in enumerate(objects, start=5):
        b.set(num, body)
    return b.build()


def simple_page(content):
    b = PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>")
    b.set(4, stream("", content))
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    return b.build()


def page_tree(n, fanout):
    """n pages under a balanced page tree of `fanout` kids per node; every page
    shares the Helvetica F1 of object 3 through its own resources."""
    b = PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    nodes = []  # (number, count) of the level being built
    num = 10
    for i in range(n):
        b.set(num, "<< /Type /Page /Parent %%PARENT%% /MediaBox [0 0 612 792] /Contents %d 0 R "
                   "/Resources << /Font << /F1 3 0 R >> >> >>" % (num + 1))
        b.set(num + 1, stream("", "BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % i))
        nodes.append((num, 1))
        num += 2
    while True:
        groups = [nodes[i:i + fanout] for i in range(0, len(nodes), fanout)]
        parents = []
        for g in groups:
            parent = 2 if len(groups) == 1 else num
            if parent != 2:
                num += 1
            count = sum(c for _, c in g)
            kids = " ".join("%d 0 R" % k for k, _ in g)
            b.set(parent, "<< /Type /Pages /Parent %%PARENT%% /Kids [%s] /Count %d >>" % (kids, count))
            for k, _ in g:
                b.objects[k] = b.objects[k].replace(b"%PARENT%", b"%d 0 R" % parent)
            parents.append((parent, count))
        nodes = parents
        if len(groups) == 1:
            break
    b.objects[2] = b.objects[2].replace(b" /Parent %PARENT%", b"")
    return b.build()


def scattered_chars(n, seed=1):
    """One page of n single characters, each placed on its own at a random
    spot (a hard case for layout analysis); the content is compressed."""
    import random
    import zlib
    rng = random.Random(seed)
    parts = ["BT /F1 6 Tf"]
    for _ in range(n):
        parts.append("1 0 0 1 %d %d Tm (%s) Tj" % (rng.randrange(6000) / 10, rng.randrange(7900) / 10,
                                                     chr(rng.randrange(97, 123))))
    parts.append("ET")
    data = zlib.compress("\n".join(parts).encode(), 9)
    b = PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>")
    b.set(4, stream("/Filter /FlateDecode", data))
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    return b.build()


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        data = from_template(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)
