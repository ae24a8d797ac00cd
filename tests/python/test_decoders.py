import array
import base64
import random

import pytest

from codec_fixtures import tiff_strip
from ticker import ticks_during
from _vostrel import ascii85decode, asciihexdecode, lzwdecode, lzwdecode_with_earlychange, rldecode

# function, the label of its TypeError
DECODERS = [
    (ascii85decode, "ascii85decode"),
    (asciihexdecode, "asciihexdecode"),
    (lzwdecode, "lzwdecode"),
    (lzwdecode_with_earlychange, "lzwdecode_with_earlychange"),
    (rldecode, "rldecode"),
]


def ascii85_input_with_zero_groups(rng):
    chunks = []
    for _ in range(40):
        chunks.append(bytes(4) if rng.random() < 0.3 else bytes(rng.randrange(256) for _ in range(4)))
    tail = bytes(rng.randrange(256) for _ in range(rng.randrange(4)))
    return b"".join(chunks) + tail


@pytest.mark.parametrize("seed", range(5))
def test_ascii85_inverts_the_standard_encoder(seed):
    data = ascii85_input_with_zero_groups(random.Random(seed))
    encoded = base64.a85encode(data) + b"~>"
    assert b"z" in encoded
    assert ascii85decode(encoded) == data
    # Line breaks and a leading "<~" are tolerated.
    assert ascii85decode(b"<~" + base64.a85encode(data, wrapcol=20) + b"~>") == data


@pytest.mark.parametrize("text", ["", "00ff10", "DEADbeef", "de ad\nbe\tef", "7"])
def test_asciihex_matches_bytes_fromhex(text):
    expected = bytes.fromhex(text + "0" * (len(text.replace(" ", "").replace("\n", "")
                                                   .replace("\t", "")) % 2))
    assert asciihexdecode(text.encode() + b">") == expected
    assert asciihexdecode(text.encode()) == expected


@pytest.mark.parametrize("fn, data, expected", [
    (lzwdecode, bytes.fromhex("800B6050220C0C8501"), b"-----A---B"),
    (lzwdecode_with_earlychange, bytes.fromhex("800B6050220C0C8501"), b"-----A---B"),
    (rldecode, bytes([2, 1, 2, 3, 254, 9, 128, 0, 7]), b"\x01\x02\x03\x09\x09\x09"),
    (rldecode, b"", b""),
    (ascii85decode, b"87cURD]i,\"Ebo80~>", b"Hello World!"),
    (ascii85decode, b"z~>", bytes(4)),
])
def test_known_decodings(fn, data, expected):
    out = fn(data)
    assert out == expected and type(out) is bytes


def test_tiffcp_lzw_strip_decodes_to_its_image():
    width, height, compression, source = tiff_strip("lzw-source.tif")
    _, _, lzw, strip = tiff_strip("lzw-strip.tif")
    assert (compression, lzw) == (1, 5) and len(source) == width * height
    assert lzwdecode(strip) == source
    assert lzwdecode_with_earlychange(strip) == source
    assert lzwdecode_with_earlychange(data=strip, early_change=1) == source
    # Widening codes late misreads the strip once the table passes 511 codes.
    late = lzwdecode_with_earlychange(strip, early_change=0)
    assert late != source and late[:100] == source[:100]


@pytest.mark.parametrize("make", [
    bytes, bytearray, memoryview, lambda b: array.array("B", b),
    lambda b: memoryview(bytearray(b)).cast("B", (len(b) // 4, 4)),
])
def test_any_unsigned_byte_buffer_is_accepted(make):
    data = bytes.fromhex("800B6050220C0C8501") + bytes(3)
    for fn, _ in DECODERS:
        assert fn(make(data)) == fn(data)


def test_strided_views_are_read_in_c_order():
    run = bytes([4, 10, 11, 12, 13, 14, 128])
    spread = bytearray(2 * len(run))
    spread[::2] = run
    view = memoryview(spread)[::2]
    assert not view.contiguous
    assert rldecode(view) == bytes([10, 11, 12, 13, 14])
    rows = memoryview(b"41424344" b"99999999" b"45464748").cast("B", (3, 8))[::2]
    assert asciihexdecode(rows) == b"ABCDEFGH"


@pytest.mark.parametrize("bad", ["text", 123, [1, 2], None, array.array("b", [1]),
                                 array.array("H", [1]), memoryview(array.array("i", [1]))])
def test_other_inputs_raise_the_labelled_type_error(bad):
    for fn, label in DECODERS:
        with pytest.raises(TypeError) as e:
            fn(bad)
        assert str(e.value) == label + " expects a bytes-like object"


def test_early_change_is_converted_before_data():
    with pytest.raises(TypeError, match=r"^argument 'early_change': "):
        lzwdecode_with_earlychange("bad", "bad")
    with pytest.raises(TypeError, match=r"^argument 'early_change': "):
        lzwdecode_with_earlychange(b"", None)
    with pytest.raises(OverflowError):
        lzwdecode_with_earlychange(b"", 2 ** 31)
    assert lzwdecode_with_earlychange(b"\x80", -(2 ** 31)) == lzwdecode(b"\x80")
    with pytest.raises(TypeError, match="lzwdecode_with_earlychange"):
        lzwdecode_with_earlychange()
    with pytest.raises(TypeError):
        lzwdecode(b"", early_change=1)


def test_decoders_release_the_interpreter_lock():
    calls = [
        lambda: asciihexdecode(b"41" * (1 << 21)),
        lambda: ascii85decode(b"z" * (1 << 19)),
        lambda: rldecode(bytes([0, 1]) * (1 << 19)),
        lambda: lzwdecode(bytes([0x80, 0x00]) * (1 << 19)),
        lambda: lzwdecode_with_earlychange(bytes([0x80, 0x00]) * (1 << 19), 0),
    ]
    # A call that keeps the lock never lets the ticker count, so a few tries
    # only absorb a slow wake-up of the ticker thread.
    for call in calls:
        assert any(ticks_during(call, pause=0)[1] > 0 for _ in range(3))
    assert ticks_during(lambda: bytes.fromhex("41" * (1 << 20)), pause=0)[1] == 0


def test_random_and_mutated_input_gives_bytes():
    rng = random.Random(27)
    seeds = [bytes.fromhex("800B6050220C0C8501"), base64.a85encode(b"seed data") + b"~>",
             b"41 42 43>", bytes([2, 1, 2, 3, 254, 9, 128])]
    for _ in range(300):
        if rng.random() < 0.5:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(64)))
        else:
            data = bytearray(rng.choice(seeds))
            for _ in range(rng.randrange(1, 4)):
                data[rng.randrange(len(data))] = rng.randrange(256)
            data = bytes(data)
        for fn, _ in DECODERS:
            assert type(fn(data)) is bytes
        assert type(lzwdecode_with_earlychange(data, 0)) is bytes
