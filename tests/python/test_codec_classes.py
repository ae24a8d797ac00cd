import gc
import random
import threading
import zlib

import pytest

from codec_fixtures import tiff_strip
from ticker import ticks_during
from _vostrel import Arcfour, CCITTFaxDecoder, CCITTG4Parser


# RFC 6229: key, offset into the key stream, the 16 key-stream bytes there.
RFC6229 = [
    ("0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"),
    ("0102030405", 16, "6982944f18fc82d589c403a47a0d0919"),
    ("0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"),
    ("0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"),
    ("0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"),
    ("0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"),
    ("0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"),
]


@pytest.mark.parametrize("key, offset, stream", RFC6229)
def test_arcfour_key_stream_matches_rfc_6229(key, offset, stream):
    rc4 = Arcfour(bytes.fromhex(key))
    rc4.process(bytes(offset))
    assert rc4.process(bytes(16)).hex() == stream
    # Encrypting is xor with the key stream, and so is decrypting.
    plain = b"sixteen byte msg"
    encrypted = Arcfour(key=bytes.fromhex(key)).process(bytes(offset) + plain)[offset:]
    assert bytes(a ^ b for a, b in zip(encrypted, bytes.fromhex(stream))) == plain


def test_arcfour_calls_continue_one_key_stream():
    whole = Arcfour(b"key").process(b"abcd")
    split = Arcfour(b"key")
    first = split.process(b"ab")
    assert split.process(bytes(0)) == b""
    assert first + split.process(data=bytearray(b"cd")) == whole


@pytest.mark.parametrize("key, error, message", [
    (bytes(1), None, None),
    (bytes(256), None, None),
    (bytes(0), ValueError, "RC4 key must be 1-256 bytes"),
    (bytes(257), ValueError, "RC4 key must be 1-256 bytes"),
    ("key", TypeError, "Arcfour expects a bytes-like object"),
    (None, TypeError, "Arcfour expects a bytes-like object"),
])
def test_arcfour_key_lengths_and_types(key, error, message):
    if error is None:
        assert len(Arcfour(key).process(bytes(5))) == 5
        return
    with pytest.raises(error) as e:
        Arcfour(key)
    assert str(e.value) == message


def test_arcfour_process_refuses_non_bytes():
    with pytest.raises(TypeError, match="^Arcfour.process expects a bytes-like object$"):
        Arcfour(b"k").process("text")


def test_arcfour_process_releases_the_lock_but_keeps_the_object():
    data = bytes(1 << 21)
    assert any(ticks_during(lambda: Arcfour(b"k").process(data), pause=0)[1] > 0 for _ in range(3))

    shared = Arcfour(b"k")
    other = Arcfour(b"k")
    errors, done = [], threading.Event()

    def busy():
        for _ in range(50):  # until the other thread has run into it
            if errors:
                break
            shared.process(data)
        done.set()

    t = threading.Thread(target=busy)
    t.start()
    while not done.is_set() and not errors:
        try:
            shared.process(b"x")
        except RuntimeError as e:
            errors.append(str(e))
        other.process(b"x")  # another object is not held up
    t.join()
    assert errors == ["Already borrowed"]


def new_parser(width=10, **kw):
    return CCITTG4Parser(width, **kw)


def test_parser_starts_white_before_the_line():
    p = new_parser()
    assert (p._color, p._curpos, p._curline) == (1, -1, [1] * 10)
    assert CCITTG4Parser(width=3, bytealign=True)._curline == [1, 1, 1]


# (curpos before or None, n1, n2) -> (curline, curpos after)
@pytest.mark.parametrize("start, n1, n2, line, pos", [
    (None, 2, 3, [1, 1, 0, 0, 0, 1, 1, 1, 1, 1], 5),
    (None, 20, 0, [1] * 10, 10),
    (None, 0, 20, [0] * 10, 10),
    (8, 1, 5, [1] * 8 + [1, 0], 10),
    (15, 3, 3, [1] * 10, 15),
])
def test_do_horizontal_paints_two_runs(start, n1, n2, line, pos):
    p = new_parser()
    if start is not None:
        p._curpos = start
    p._do_horizontal(n1, n2)
    assert (p._curline, p._curpos, p._color) == (line, pos, 1)


def test_vertical_and_pass_steps_follow_the_reference_line():
    p = new_parser()
    p._curline = [1, 1, 1, 0, 0, 0, 1, 1, 1, 1]
    p._reset_line()
    assert (p._curline, p._curpos, p._color) == ([1] * 10, -1, 1)
    p._do_vertical(0)   # white up to the reference line's change at 3
    p._do_vertical(1)   # black up to one past its change back at 6
    assert (p._curline, p._curpos, p._color) == ([1, 1, 1, 0, 0, 0, 0, 1, 1, 1], 7, 1)
    assert p._get_bits() == "1110000"

    q = new_parser()
    q._curline = [1, 1, 0, 0, 1, 1, 1, 1, 1, 1]
    q._reset_line()
    q._do_pass()        # white past the black run of the reference line
    assert (q._curpos, q._color, q._get_bits()) == (4, 1, "1111")


def test_get_bits_and_property_writes():
    p = new_parser()
    p._curline = [1, 0, 1]
    p._curpos = 2
    assert p._get_bits() == "10"
    line = p._curline
    line.append(7)
    assert p._curline == [1, 0, 1]  # reads are copies
    p._curline = (0, 1)
    p._color = 0
    assert (p._curline, p._color) == ([0, 1], 0)


@pytest.mark.parametrize("name, value, error, match", [
    ("_color", 128, OverflowError, ""),
    ("_color", "1", TypeError, "^argument 'value': "),
    ("_curpos", 1.5, TypeError, "^argument 'value': "),
    ("_curpos", 2 ** 63, OverflowError, ""),
    ("_curline", "101", TypeError, "^argument 'value': "),
    ("_curline", 5, TypeError, "^argument 'value': "),
    ("_curline", [1, 300], OverflowError, ""),
    ("_curline", [1, None], TypeError, "^argument 'value': "),
])
def test_property_writes_convert_first(name, value, error, match):
    p = new_parser()
    before = (p._color, p._curpos, p._curline)
    with pytest.raises(error, match=match):
        setattr(p, name, value)
    assert (p._color, p._curpos, p._curline) == before


@pytest.mark.parametrize("name", ["_color", "_curpos", "_curline"])
def test_properties_cannot_be_deleted(name):
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(new_parser(), name)


@pytest.mark.parametrize("call, error", [
    (lambda: CCITTG4Parser(8, bytealign=1), TypeError),
    (lambda: CCITTFaxDecoder(8, reversed=1), TypeError),
    (lambda: CCITTG4Parser(-1), OverflowError),
    (lambda: CCITTG4Parser(2 ** 62), MemoryError),
    (lambda: CCITTG4Parser(2 ** 64 - 1), MemoryError),
    (lambda: CCITTFaxDecoder(2 ** 62), MemoryError),
    (lambda: new_parser()._do_vertical(2 ** 31), OverflowError),
    (lambda: new_parser()._do_horizontal(-1, 0), OverflowError),
    (lambda: new_parser().feedbytes("x"), TypeError),
    (lambda: CCITTFaxDecoder(8).feedbytes([1]), TypeError),
    (lambda: CCITTFaxDecoder(8).output_line(-1, b""), OverflowError),
])
def test_argument_errors(call, error):
    with pytest.raises(error):
        call()


def test_feedbytes_messages_name_the_class():
    with pytest.raises(TypeError, match="^CCITTG4Parser.feedbytes expects a bytes-like object$"):
        new_parser().feedbytes("x")
    with pytest.raises(TypeError, match="^CCITTFaxDecoder.feedbytes expects a bytes-like object$"):
        CCITTFaxDecoder(8).feedbytes(None)


def test_states_the_line_steps_cannot_use_are_refused():
    p = new_parser()
    with pytest.raises(ValueError, match="_curpos"):
        p._get_bits()           # -1 before the first step
    p._curpos = 11
    with pytest.raises(ValueError, match="_curpos"):
        p._get_bits()
    for step in (lambda q: q._do_vertical(0), lambda q: q._do_pass()):
        with pytest.raises(ValueError, match="reference line"):
            step(CCITTG4Parser(0))
    empty_ref = new_parser()
    empty_ref._curline = []
    empty_ref._reset_line()
    with pytest.raises(ValueError, match="reference line"):
        empty_ref._do_pass()


def test_odd_states_stay_inside_the_line():
    p = new_parser()
    p._curline = [1, 1]          # shorter than the width
    for dx in (-3, 3, 2 ** 31 - 1, -(2 ** 31)):
        p._curpos = 1
        p._do_vertical(dx)
        p._do_pass()
        p._do_horizontal(2 ** 64 - 1, 2 ** 64 - 1)
    assert len(p._curline) == 2
    zero = CCITTG4Parser(0)
    zero.feedbytes(bytes(range(256)))
    zero_decoder = CCITTFaxDecoder(0)
    zero_decoder.feedbytes(b"\xff\x00\x80")
    assert set(zero_decoder.close()) <= {0}


def test_parser_feedbytes_runs_the_coding_steps():
    p = CCITTG4Parser(16)
    p._curline = [1] * 4 + [0] * 4 + [1] * 8
    p._reset_line()
    p.feedbytes(b"\x80")     # "1": vertical mode 0, then seven bits of no code yet
    assert (p._curpos, p._color, p._get_bits()) == (4, 0, "1111")


# bits, reversed -> appended bytes. Python's values become 0 or 1 before the
# packer reverses them, so any non-zero value packs as 1 does, reversed or not.
@pytest.mark.parametrize("bits, rev, expected", [
    ([1, 0, 1, 0, 1, 0, 1, 0, 1], False, "aa80"),
    ([1, 0, 1, 0, 1, 0, 1, 0, 1], True, "5500"),
    (bytes([0, 5]), False, "40"),
    (bytearray([0, 5]), True, "80"),
    ([0, -3, 2], False, "60"),
    ([0, -3, 2], True, "80"),
    ([2, 0, 0, 0, 0, 0, 0, 0], True, "7f"),
    (bytes([2, 0, 0, 0, 0, 0, 0, 0]), True, "7f"),
    ([255, 2 ** 63 - 1, -2 ** 63, 0, 1, 0, 0, 0, 7], False, "e880"),
    ([255, 2 ** 63 - 1, -2 ** 63, 0, 1, 0, 0, 0, 7], True, "1700"),
    ((True, False), False, "80"),
    ([], False, ""),
])
def test_output_line_packs_bits(bits, rev, expected):
    d = CCITTFaxDecoder(9, reversed=rev)
    d.output_line(0, bits)
    assert d.close().hex() == expected


@pytest.mark.parametrize("bits", ["1010", 5, None, [1, "0"], [2 ** 64], [1.0]])
def test_output_line_refuses_other_bits(bits):
    d = CCITTFaxDecoder(8)
    with pytest.raises(TypeError, match="^bits must be bytes-like or a sequence of ints$"):
        d.output_line(0, bits)
    assert d.close() == b""


def test_close_copies_and_keeps_the_decoder_open():
    d = CCITTFaxDecoder(8)
    assert d.close() == b"" and type(d.close()) is bytes
    d.output_line(0, [1])
    assert d.close() == d.close() == b"\x80"
    d.output_line(y=5, bits=[0, 1])
    assert d.close() == b"\x80\x40"


def test_tiffcp_group4_strip_decodes_to_its_bitmap():
    width, height, deflate, packed = tiff_strip("g4-bitmap.tif")
    g4_width, _, g4, strip = tiff_strip("g4-strip.tif")
    assert (deflate, g4, g4_width) == (8, 4, width)
    rows = zlib.decompress(packed)
    assert len(rows) == (width + 7) // 8 * height
    # TIFF stores white as 0: reversed.
    d = CCITTFaxDecoder(width, reversed=True)
    d.feedbytes(strip)
    assert d.close() == rows
    pieces = CCITTFaxDecoder(width, False, True)
    rng = random.Random(7)
    pos = 0
    while pos < len(strip):
        n = rng.randrange(1, 4000)
        pieces.feedbytes(memoryview(strip)[pos:pos + n])
        pos += n
    assert pieces.close() == rows
    assert CCITTFaxDecoder(width).close() == b""


def test_random_and_mutated_fax_data_never_crash():
    rng = random.Random(31)
    _, _, _, strip = tiff_strip("g4-strip.tif")
    for _ in range(60):
        width = rng.choice([0, 1, 7, 8, 9, 64, 1728])
        if rng.random() < 0.5:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(200)))
        else:
            start = rng.randrange(len(strip) - 200)
            data = bytearray(strip[start:start + 200])
            for _ in range(rng.randrange(1, 6)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        d = CCITTFaxDecoder(width, rng.random() < 0.5, rng.random() < 0.5)
        p = CCITTG4Parser(width)
        for k in range(0, len(data), 17):
            d.feedbytes(data[k:k + 17])
            p.feedbytes(data[k:k + 17])
        if width:
            assert len(d.close()) % ((width + 7) // 8) == 0


@pytest.mark.parametrize("cls, calls, foreign", [
    (Arcfour, [lambda o: o.process(b"")], lambda: Arcfour.process(5, b"")),
    (CCITTG4Parser, [lambda o: o.feedbytes(b""), lambda o: o._do_pass(), lambda o: o._get_bits(),
                     lambda o: o._color, lambda o: setattr(o, "_curpos", 1), lambda o: o._reset_line()],
     lambda: CCITTG4Parser._reset_line("x")),
    (CCITTFaxDecoder, [lambda o: o.close(), lambda o: o.output_line(0, b"")],
     lambda: CCITTFaxDecoder.close(Arcfour(b"k"))),
])
def test_objects_whose_init_never_ran_are_refused(cls, calls, foreign):
    blank = cls.__new__(cls)
    for call in calls:
        with pytest.raises(TypeError, match="^expected an initialized"):
            call(blank)
    with pytest.raises(TypeError, match="^expected an initialized"):
        foreign()
    del blank
    gc.collect()
