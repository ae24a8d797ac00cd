#!/usr/bin/env python3
"""Generates the built-in font tables of core/src/font from public standard data.

Sources (Debian packages):
  aglfn                  /usr/share/aglfn/glyphlist.txt  (Adobe Glyph List 2.0)
  python-matplotlib-data /usr/share/matplotlib/mpl-data/fonts/pdfcorefonts/*.afm
                         (Adobe Core 14 AFM files, version 4.1, unmodified)

The Latin encoding table (StandardEncoding, MacRomanEncoding, WinAnsiEncoding,
PDFDocEncoding) is derived from these plus Python's cp1252 and mac_roman codecs,
with the PDF-specific differences written out below, and cross-checked against
the published column sizes.

Usage: tools/gen_font_data.py [OUT_DIR]   (default: core/src/font)
Standard library only.
"""
import os
import sys

AGL = "/usr/share/aglfn/glyphlist.txt"
AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"

LATIN_SETS = ["Courier", "Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Bold",
              "Times-Italic", "Times-BoldItalic"]


def read_agl():
    with open(AGL, encoding="ascii") as f:
        text = f.read()
    table = {}
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if not line or line.startswith("#") or ";" not in line:
            continue
        name, code = line.split(";", 1)
        code = code.strip()
        if " " in code:
            continue
        table[name] = int(code, 16)
    assert len(table) == 4200, len(table)
    return text, table


def read_afm(name):
    path = os.path.join(AFM_DIR, name + ".afm")
    glyphs = []  # (code, name, width) in file order
    with open(path, encoding="latin-1") as f:
        in_metrics = False
        for line in f:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                in_metrics = True
                continue
            if line.startswith("EndCharMetrics"):
                break
            if not in_metrics or not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                part = part.strip().split()
                if part:
                    fields[part[0]] = part[1:]
            glyphs.append((int(fields["C"][0]), fields["N"][0], int(fields["WX"][0])))
    return glyphs


def width_set(font, agl):
    glyphs = read_afm(font)
    widths = {}
    if font == "ZapfDingbats":
        for _, name, wx in glyphs:
            if name.startswith("a") and name[1:].isdigit():
                widths[int(name[1:])] = wx
    else:
        for code, name, wx in glyphs:
            # The unencoded Euro with an empty box is a later placeholder, not
            # one of Adobe's 314 Latin glyphs.
            if name == "Euro" and code < 0:
                continue
            if name in agl:
                widths.setdefault(agl[name], wx)
    return widths


# PDFDocEncoding codes outside Latin-1 (ISO 32000-1, Annex D).
PDFDOC_SPECIAL = {
    0x18: "breve", 0x19: "caron", 0x1A: "circumflex", 0x1B: "dotaccent",
    0x1C: "hungarumlaut", 0x1D: "ogonek", 0x1E: "ring", 0x1F: "tilde",
    0x80: "bullet", 0x81: "dagger", 0x82: "daggerdbl", 0x83: "ellipsis",
    0x84: "emdash", 0x85: "endash", 0x86: "florin", 0x87: "fraction",
    0x88: "guilsinglleft", 0x89: "guilsinglright", 0x8A: "minus", 0x8B: "perthousand",
    0x8C: "quotedblbase", 0x8D: "quotedblleft", 0x8E: "quotedblright", 0x8F: "quoteleft",
    0x90: "quoteright", 0x91: "quotesinglbase", 0x92: "trademark", 0x93: "fi",
    0x94: "fl", 0x95: "Lslash", 0x96: "OE", 0x97: "Scaron", 0x98: "Ydieresis",
    0x99: "Zcaron", 0x9A: "dotlessi", 0x9B: "lslash", 0x9C: "oe", 0x9D: "scaron",
    0x9E: "zcaron", 0xA0: "Euro",
}


def latin_table(agl):
    # StandardEncoding: the codes of the Core 14 Latin AFM files.
    std = {}
    for code, name, _ in read_afm("Helvetica"):
        if code >= 0:
            std[name] = code
    latin_names = {name for _, name, _ in read_afm("Helvetica")}
    by_char = {}
    for name in sorted(latin_names):
        by_char.setdefault(agl[name], []).append(name)

    def name_of(ch):
        names = by_char.get(ch, [])
        assert len(names) <= 1, (hex(ch), names)
        return names[0] if names else None

    def codec_column(codec, overrides, skip):
        col = {}
        for b in range(0x20, 0x100):
            if b in skip:
                continue
            if b in overrides:
                name = overrides[b]
            else:
                try:
                    ch = ord(bytes([b]).decode(codec))
                except UnicodeDecodeError:
                    continue
                name = name_of(ch)
            if name is None:
                continue
            assert name not in col, (codec, name)
            col[name] = b
        return col

    # The no-break space is its own row; WinAnsi 0xAD (the soft hyphen) is not carried;
    # MacRoman 0xDB is the currency sign in the PDF table.
    win = codec_column("cp1252", {0xA0: "nbspace"}, {0x7F, 0xAD})
    # The mathematical signs of Mac OS Roman and the Apple logo are not Latin text.
    mac_math = {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5,
                0xC6, 0xD7, 0xF0}
    mac = codec_column("mac_roman", {0xCA: "nbspace", 0xDB: "currency"}, {0x7F} | mac_math)
    pdf = {}
    for b in range(0x18, 0x100):
        if b in PDFDOC_SPECIAL:
            name = PDFDOC_SPECIAL[b]
        elif 0x20 <= b <= 0x7E or 0xA1 <= b <= 0xFF:
            if b == 0xAD:
                continue
            name = name_of(b)
        else:
            continue
        assert name is not None, hex(b)
        pdf[name] = b
    names = sorted(set(std) | set(mac) | set(win) | set(pdf))
    assert len(names) == 230, len(names)
    assert (len(std), len(mac), len(win), len(pdf)) == (149, 208, 217, 229), \
        (len(std), len(mac), len(win), len(pdf))
    # Cross-check: PDFDocEncoding agrees with Latin-1 wherever it is Latin-1.
    for name, b in pdf.items():
        if 0x20 <= b <= 0x7E or 0xA1 <= b <= 0xFF:
            if name not in ("quotesingle", "grave"):
                assert agl[name] == b or name in ("quoteright",), (name, hex(b))
    for c in (0x27, 0x60):
        assert any(v == c for v in pdf.values())
    return [(n, std.get(n, -1), mac.get(n, -1), win.get(n, -1), pdf.get(n, -1)) for n in names]


HEADER = "// Generated by tools/gen_font_data.py from public standard data. Do not edit.\n"


def write_glyph_list(out, text):
    chunks = []
    lines = text.split("\n")
    step = 400
    for i in range(0, len(lines), step):
        part = "\n".join(lines[i:i + step])
        if i + step < len(lines):
            part += "\n"
        assert ")agl\"" not in part
        chunks.append('R"agl(' + part + ')agl"')
    with open(os.path.join(out, "glyph_list_data.h"), "w") as f:
        f.write(HEADER)
        f.write("// The Adobe Glyph List 2.0, embedded as published. Included by glyph_list.cpp\n"
                "// only, which builds its lookup table from it while compiling.\n")
        f.write("#pragma once\n\n#include <string_view>\n\nnamespace vostrel::builtin {\n\n")
        f.write("inline constexpr std::string_view kGlyphListChunks[] = {\n")
        for c in chunks:
            f.write(c + ",\n")
        f.write("};\n\n}  // namespace vostrel::builtin\n")


def write_latin(out, rows):
    with open(os.path.join(out, "latin_encoding_data.cpp"), "w") as f:
        f.write(HEADER)
        f.write("// Latin character set and encodings: glyph name, then the codes in\n"
                "// StandardEncoding, MacRomanEncoding, WinAnsiEncoding, PDFDocEncoding\n"
                "// (-1: no code).\n")
        f.write('#include "font/builtin_data.h"\n\nnamespace vostrel::builtin {\n\n')
        f.write("const LatinRow kLatinRows[] = {\n")
        for n, s, m, w, p in rows:
            f.write('    {"%s", %d, %d, %d, %d},\n' % (n, s, m, w, p))
        f.write("};\nconst size_t kLatinRowCount = %d;\n\n}  // namespace vostrel::builtin\n"
                % len(rows))


def write_metrics(out, sets):
    with open(os.path.join(out, "font_metrics_data.cpp"), "w") as f:
        f.write(HEADER)
        f.write("// Widths of the Core 14 fonts (Adobe AFM 4.1), keyed by Unicode scalar value.\n")
        f.write('#include "font/builtin_data.h"\n\nnamespace vostrel::builtin {\n\n')
        names = []
        for font, widths in sets:
            ident = "k" + font.replace("-", "")
            names.append((font, ident, len(widths)))
            f.write("static const MetricEntry %s[] = {\n" % ident)
            items = sorted(widths.items())
            for i in range(0, len(items), 6):
                f.write("    " + " ".join("{0x%04X, %d}," % kv for kv in items[i:i + 6]) + "\n")
            f.write("};\n\n")
        f.write("const MetricSet kMetricSets[] = {\n")
        for font, ident, n in names:
            f.write('    {"%s", %s, %d},\n' % (font, ident, n))
        f.write("};\nconst size_t kMetricSetCount = %d;\n\n}  // namespace vostrel::builtin\n"
                % len(names))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "core", "src", "font")
    text, agl = read_agl()
    rows = latin_table(agl)
    sets = []
    for font in LATIN_SETS + ["Symbol", "ZapfDingbats"]:
        widths = width_set(font, agl)
        expected = {"Symbol": 190, "ZapfDingbats": 201}.get(font, 314)
        assert len(widths) == expected, (font, len(widths))
        sets.append((font, widths))
    latin_keys = {frozenset(w) for f, w in sets if f in LATIN_SETS}
    assert len(latin_keys) == 1, "the Latin sets cover different characters"
    assert all(v == 600 for v in dict(sets)["Courier"].values())
    write_glyph_list(out, text)
    write_latin(out, rows)
    write_metrics(out, sets)


if __name__ == "__main__":
    main()
