import random
import sys
import threading

import pytest

import _vostrel
from _vostrel import KWD, LIT, PSKeyword, PSLiteral


@pytest.mark.parametrize("spelling", [
    "Type", b"Type", bytearray(b"Type"), [84, 121, 112, 101], (84, 121, 112, 101),
    memoryview(b"Type"),
])
def test_lit_shares_one_object_per_name(spelling):
    assert LIT(spelling) is LIT("Type")
    assert KWD(spelling) is KWD("Type")


def test_literals_keywords_and_constructed_objects_are_distinct():
    lit, kwd = LIT("x"), KWD("x")
    assert lit is not kwd and not isinstance(kwd, PSLiteral) and not isinstance(lit, PSKeyword)
    assert repr(lit) == repr(kwd) == "/x"
    made = PSLiteral("x")
    assert made is not lit and made != lit and made != PSLiteral("x")
    assert made.name == lit.name == b"x"
    assert {lit: 1}.get(LIT(b"x")) == 1 and {lit: 1}.get(made) is None


@pytest.mark.parametrize("name, expected_bytes, expected_repr", [
    ("\u00e9", b"\xc3\xa9", "/\u00e9"),
    (b"\xff", b"\xff", "/\ufffd"),
    (b"", b"", "/"),
    ([65, 66], b"AB", "/AB"),
    (range(65, 67), b"AB", "/AB"),
])
def test_name_bytes_and_repr(name, expected_bytes, expected_repr):
    for cls in (PSLiteral, PSKeyword):
        obj = cls(name)
        assert obj.name == expected_bytes and type(obj.name) is bytes
        assert repr(obj) == expected_repr


@pytest.mark.parametrize("bad", [3, None, 2.5, {"a": 1}, [256], [65, "B"], object()])
def test_names_that_are_neither_bytes_nor_str_raise_type_error(bad):
    for make in (LIT, KWD, PSLiteral, PSKeyword):
        with pytest.raises(TypeError):
            make(bad)


def test_missing_argument_and_extra_attributes_are_refused():
    with pytest.raises(TypeError):
        LIT()
    with pytest.raises(TypeError):
        PSLiteral()
    with pytest.raises(AttributeError):
        LIT("x").other = 1


def test_keyword_constants_come_from_the_keyword_table():
    constants = {
        "KEYWORD_PROC_BEGIN": b"{", "KEYWORD_PROC_END": b"}",
        "KEYWORD_ARRAY_BEGIN": b"[", "KEYWORD_ARRAY_END": b"]",
        "KEYWORD_DICT_BEGIN": b"<<", "KEYWORD_DICT_END": b">>",
    }
    for name, spelling in constants.items():
        value = getattr(_vostrel, name)
        assert type(value) is PSKeyword and value.name == spelling
        assert KWD(spelling) is value and LIT(spelling) is not value


def test_repr_matches_python_utf8_decoding_for_random_names():
    rng = random.Random(1234)
    # Bytes around the UTF-8 boundaries make invalid and truncated sequences likely.
    alphabet = list(range(0x20, 0x7F)) + [0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                          0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F]
    for _ in range(2000):
        raw = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 10)))
        assert repr(LIT(raw)) == "/" + raw.decode("utf-8", "replace"), raw


def test_racing_threads_get_one_object_per_name():
    names = ["race-%d" % i for i in range(200)]
    barrier = threading.Barrier(8)
    results = []

    def intern_all(offset):
        barrier.wait()
        got = {}
        for i in range(len(names)):
            name = names[(i + offset) % len(names)]
            got[name] = LIT(name) if offset % 2 else LIT(name.encode())
        results.append(got)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=intern_all, args=(k * 25,)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(old)
    assert len(results) == 8
    for name in names:
        assert len({id(r[name]) for r in results}) == 1
        assert results[0][name] is LIT(name)


def test_class_docs():
    assert PSLiteral.__doc__ == "PostScript literal name."
    assert PSKeyword.__doc__ == "PostScript keyword."
    assert PSLiteral.__text_signature__ == PSKeyword.__text_signature__ == "(name)"
    assert PSLiteral.__module__ == "_vostrel"


def test_document_group_names_in_all_order():
    expected = ["PSLiteral", "PSKeyword", "PDFStream", "LIT", "KWD",
                "KEYWORD_PROC_BEGIN", "KEYWORD_PROC_END", "KEYWORD_ARRAY_BEGIN",
                "KEYWORD_ARRAY_END", "KEYWORD_DICT_BEGIN", "KEYWORD_DICT_END"]
    names = _vostrel.__all__
    positions = [names.index(n) for n in expected]
    assert positions == sorted(positions)
    assert names.index("LAParams") < positions[0]
    assert positions[-1] < names.index("extract_text")
