"""Writes CMap and to-Unicode data files (gzip around JSON) for the tests.

Also converts Adobe's published tables, as Debian's poppler-data installs
them, into that format:
    python3 tests/python/cmapdata.py OUT_DIR
writes 90ms-RKSJ-H.json.gz and to-unicode-Adobe-Japan1.json.gz.
"""
import gzip
import json
import os
import re
import sys

POPPLER_DATA = "/usr/share/poppler"
CMAP_SOURCE = os.path.join(POPPLER_DATA, "cMap", "Adobe-Japan1", "90ms-RKSJ-H")
CID2UNICODE_SOURCE = os.path.join(POPPLER_DATA, "cidToUnicode", "Adobe-Japan1")


def write_raw(path, text):
    """`text` (str or bytes) gzip-compressed into `path`."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    with gzip.open(path, "wb") as f:
        f.write(text)
    return path


def write_json(path, value):
    return write_raw(path, json.dumps(value))


def code_tree(mappings):
    """{code bytes: cid} as the nested CODE2CID object."""
    root = {}
    for code, cid in mappings.items():
        level = root
        for byte in code[:-1]:
            level = level.setdefault(str(byte), {})
        level[str(code[-1])] = cid
    return root


def _hex_bytes(token):
    return bytes.fromhex(token.strip("<>"))


def read_cmap(path):
    """(code-to-CID mappings, vertical) of a PostScript CMap resource file."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    if "usecmap" in text:
        raise ValueError("usecmap is not supported: " + path)
    mappings = {}
    for block in re.findall(r"begincidrange(.*?)endcidrange", text, re.S):
        for lo, hi, cid in re.findall(r"(<[0-9a-fA-F]+>)\s*(<[0-9a-fA-F]+>)\s*(\d+)", block):
            lo, hi = _hex_bytes(lo), _hex_bytes(hi)
            start, end = int.from_bytes(lo, "big"), int.from_bytes(hi, "big")
            for value in range(start, end + 1):
                mappings[value.to_bytes(len(lo), "big")] = int(cid) + value - start
    for block in re.findall(r"begincidchar(.*?)endcidchar", text, re.S):
        for code, cid in re.findall(r"(<[0-9a-fA-F]+>)\s*(\d+)", block):
            mappings[_hex_bytes(code)] = int(cid)
    vertical = re.search(r"/WMode\s+1\s+def", text) is not None
    return mappings, vertical


def read_cid2unicode(path):
    """{cid: text}: line N of the table holds the code points of CID N (0 for none)."""
    table = {}
    with open(path, encoding="ascii") as f:
        for cid, line in enumerate(f):
            points = [int(p, 16) for p in line.split()]
            if points and points != [0]:
                table[cid] = "".join(map(chr, points))
    return table


def convert_poppler_data(out_dir):
    mappings, vertical = read_cmap(CMAP_SOURCE)
    write_json(os.path.join(out_dir, "90ms-RKSJ-H.json.gz"),
               {"CODE2CID": code_tree(mappings), "IS_VERTICAL": vertical})
    table = read_cid2unicode(CID2UNICODE_SOURCE)
    write_json(os.path.join(out_dir, "to-unicode-Adobe-Japan1.json.gz"),
               {"CID2UNICHR_H": {str(cid): text for cid, text in table.items()}})


if __name__ == "__main__":
    convert_poppler_data(sys.argv[1])
