"""The reference strips under tests/fixtures/codec (see tests/fixtures/README.md)."""
import os
import struct

CODEC_FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                              "fixtures", "codec")


def tiff_strip(name):
    """(width, height, compression, strip bytes) of a one-strip little-endian TIFF."""
    with open(os.path.join(CODEC_FIXTURES, name), "rb") as f:
        data = f.read()
    assert data[:2] == b"II"
    ifd = struct.unpack_from("<I", data, 4)[0]
    tags = {}
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        tag, typ, _count = struct.unpack_from("<HHI", data, ifd + 2 + 12 * i)
        fmt = "<H" if typ == 3 else "<I"
        tags[tag] = struct.unpack_from(fmt, data, ifd + 2 + 12 * i + 8)[0]
    offset, length = tags[273], tags[279]
    return tags[256], tags[257], tags[259], data[offset:offset + length]
