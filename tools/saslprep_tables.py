#!/usr/bin/env python3
"""Generates core/src/document/security/saslprep_tables.cpp: the RFC 3454
(stringprep) tables that SASLprep needs, as sorted code point ranges.

Source of the tables: Python's standard `stringprep` module, which is itself
generated from the text of RFC 3454 (its tables, over the Unicode 3.2
character database shipped as `unicodedata.ucd_3_2_0`).

With --check-icu, the tables that ICU's SASLprep profile can answer one code
point at a time (A.1 unassigned, B.1 mapped to nothing, and the union of the
prohibition tables) are compared with ICU's own stringprep data.

Usage: tools/saslprep_tables.py [--check-icu] [output.cpp]
"""
import stringprep
import sys
import unicodedata

assert unicodedata.ucd_3_2_0.unidata_version == "3.2.0"

MAX_CP = 0x10FFFF

TABLES = [
    ("a1", stringprep.in_table_a1),
    ("b1", stringprep.in_table_b1),
    ("c12", stringprep.in_table_c12),
    ("c21", stringprep.in_table_c21),
    ("c22", stringprep.in_table_c22),
    ("c3", stringprep.in_table_c3),
    ("c4", stringprep.in_table_c4),
    ("c5", stringprep.in_table_c5),
    ("c6", stringprep.in_table_c6),
    ("c7", stringprep.in_table_c7),
    ("c8", stringprep.in_table_c8),
    ("c9", stringprep.in_table_c9),
    ("d1", stringprep.in_table_d1),
    ("d2", stringprep.in_table_d2),
]
# ICU's SASLprep data prohibits U+1680 OGHAM SPACE MARK instead of mapping it
# to a space as RFC 4013 asks for every C.1.2 character.
ICU_KNOWN_DEVIATIONS = {0x1680}
PROHIBITION = ["c12", "c21", "c22", "c3", "c4", "c5", "c6", "c7", "c8", "c9"]


def ranges_of(pred):
    out = []
    start = None
    for cp in range(MAX_CP + 2):
        inside = cp <= MAX_CP and pred(chr(cp))
        if inside and start is None:
            start = cp
        elif not inside and start is not None:
            out.append((start, cp - 1))
            start = None
    return out


def contains(ranges, cp):
    lo, hi = 0, len(ranges)
    while lo < hi:
        mid = (lo + hi) // 2
        if ranges[mid][1] < cp:
            lo = mid + 1
        else:
            hi = mid
    return lo < len(ranges) and ranges[lo][0] <= cp


def check_icu(tables):
    """Compares with ICU's SASLprep profile, one code point at a time."""
    import ctypes
    import ctypes.util
    import glob
    import re

    path = ctypes.util.find_library("icuuc") or sorted(glob.glob("/usr/lib/*/libicuuc.so.*"))[0]
    lib = ctypes.CDLL(path)
    version = None
    for v in range(100, 40, -1):
        if hasattr(lib, "usprep_openByType_%d" % v):
            version = v
            break
    suffix = "" if version is None else "_%d" % version
    open_by_type = getattr(lib, "usprep_openByType" + suffix)
    prepare = getattr(lib, "usprep_prepare" + suffix)
    open_by_type.restype = ctypes.c_void_p
    open_by_type.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    prepare.restype = ctypes.c_int32
    prepare.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p,
                        ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p,
                        ctypes.POINTER(ctypes.c_int)]
    USPREP_RFC4013_SASLPREP = 8
    U_STRINGPREP_PROHIBITED_ERROR = 66560
    U_STRINGPREP_UNASSIGNED_ERROR = 66561
    status = ctypes.c_int(0)
    profile = open_by_type(USPREP_RFC4013_SASLPREP, ctypes.byref(status))
    if status.value > 0:
        sys.exit("ICU: cannot open the SASLprep profile (%d)" % status.value)
    out_buf = (ctypes.c_uint16 * 64)()
    mismatches = 0
    for cp in range(MAX_CP + 1):
        if 0xD800 <= cp <= 0xDFFF:
            continue  # not representable alone in UTF-16 input
        units = chr(cp).encode("utf-16-le")
        src = (ctypes.c_uint16 * (len(units) // 2)).from_buffer_copy(units)
        status.value = 0
        n = prepare(profile, src, len(units) // 2, out_buf, 64, 0, None, ctypes.byref(status))
        err = status.value
        want_a1 = contains(tables["a1"], cp)
        want_b1 = contains(tables["b1"], cp)
        # What ICU sees at its prohibition step: B.1 is gone, C.1.2 became a
        # space, and the rest is in NFKC.
        if want_b1 or contains(tables["c12"], cp):
            seen = ""
        else:
            seen = unicodedata.ucd_3_2_0.normalize("NFKC", chr(cp))
        want_prohibited = any(contains(tables[t], ord(ch)) for ch in seen for t in PROHIBITION)
        if cp in ICU_KNOWN_DEVIATIONS:
            continue
        got_a1 = err == U_STRINGPREP_UNASSIGNED_ERROR
        got_prohibited = err == U_STRINGPREP_PROHIBITED_ERROR
        got_b1 = err <= 0 and n == 0
        if (want_a1, want_b1) != (got_a1, got_b1) or (not want_a1 and want_prohibited != got_prohibited):
            mismatches += 1
            if mismatches <= 20:
                print("U+%04X: tables a1=%d b1=%d prohibited=%d, ICU status %d length %d"
                      % (cp, want_a1, want_b1, want_prohibited, err, n), file=sys.stderr)
    if mismatches:
        sys.exit("%d code points differ from ICU" % mismatches)
    print("ICU SASLprep profile agrees on A.1, B.1 and the prohibition tables", file=sys.stderr)


def emit(tables, out):
    w = out.write
    w("// Generated by tools/saslprep_tables.py from the RFC 3454 tables. Do not edit.\n")
    w('#include "document/security/saslprep_tables.h"\n\n')
    w("namespace vostrel::saslprep_tables {\n\n")
    for name, _ in TABLES:
        rs = tables[name]
        w("const CodePointRange %s[] = {\n" % name)
        for i in range(0, len(rs), 4):
            w("    " + " ".join("{0x%04X, 0x%04X}," % r for r in rs[i:i + 4]) + "\n")
        w("};\n")
        w("const size_t %s_size = %d;\n\n" % (name, len(rs)))
    w("}  // namespace vostrel::saslprep_tables\n")


def main():
    args = sys.argv[1:]
    want_icu = "--check-icu" in args
    args = [a for a in args if a != "--check-icu"]
    tables = {name: ranges_of(pred) for name, pred in TABLES}
    if want_icu:
        check_icu(tables)
    if args:
        with open(args[0], "w", encoding="ascii") as f:
            emit(tables, f)
    else:
        emit(tables, sys.stdout)


if __name__ == "__main__":
    main()
