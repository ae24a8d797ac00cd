import collections
import math

import pytest

import _vostrel
from _vostrel import (safe_cmyk, safe_float, safe_int, safe_matrix, safe_rect, safe_rect_list,
                      safe_rgb)


class Indexable:
    def __index__(self):
        return 7


class Floaty:
    def __float__(self):
        return 2.5


class Exploding:
    def __index__(self):
        raise RuntimeError("boom")

    def __float__(self):
        raise KeyError("boom")


@pytest.mark.parametrize("value, expected", [
    (3, 3), (-(2 ** 63), -(2 ** 63)), (Indexable(), 7),
    (3.0, None), (True, None), ("3", None), (b"3", None), (2 ** 63, None), (None, None),
    (Exploding(), None), ([3], None),
])
def test_safe_int(value, expected):
    out = safe_int(value)
    assert out == expected and type(out) is type(expected)


@pytest.mark.parametrize("value, expected", [
    ("1.5", 1.5), (b"2", 2.0), (3, 3.0), (Floaty(), 2.5), (2 ** 70, float(2 ** 70)),
    (math.inf, math.inf), ("-.5e1", -5.0), (" 1.5", None), ("1.5 ", None), ("inf", None),
    ("-Infinity", None), ("1e999", None), (True, None), (None, None), ("", None), ("abc", None),
    ([1.5], None), ({"a": 1}, None), (_vostrel.LIT("x"), None), (Exploding(), None),
    ("\ud800", None),
])
def test_safe_float(value, expected):
    out = safe_float(value)
    assert out == expected and type(out) is type(expected)


def test_safe_float_of_a_nan_text_is_nan():
    assert math.isnan(safe_float("nan")) and math.isnan(safe_float(math.nan))


@pytest.mark.parametrize("fn, args, expected", [
    (safe_rgb, (1, 0.5, "0"), (1.0, 0.5, 0.0)),
    (safe_rgb, (1, None, 0), None),
    (safe_rgb, (None, 1, 0), None),
    (safe_cmyk, (0, b"0.25", 0.5, 1), (0.0, 0.25, 0.5, 1.0)),
    (safe_cmyk, (0, 0, 0, "k"), None),
    (safe_rect, (0, 0, 612, 792.5), (0.0, 0.0, 612.0, 792.5)),
    (safe_rect, (0, 0, 612, [792]), None),
    (safe_matrix, (1, 0, 0, 1, "10", 20), (1.0, 0.0, 0.0, 1.0, 10.0, 20.0)),
    (safe_matrix, (1, 0, 0, {"k": 1.5, "j": [1, "x"]}, 0, 0), None),
    (safe_rect_list, ([1, 2, 3, 4, 5],), (1.0, 2.0, 3.0, 4.0)),
    (safe_rect_list, ((1, "2", b"3", 4.5),), (1.0, 2.0, 3.0, 4.5)),
    (safe_rect_list, ([1, 2, 3],), None),
    (safe_rect_list, ([1, 2, 3, 4, object()],), None),
    (safe_rect_list, ([1, 2, 3, None],), None),
    (safe_rect_list, (bytearray(b"\x01\x02\x03\x04"),), (1.0, 2.0, 3.0, 4.0)),
    (safe_rect_list, (range(4),), (0.0, 1.0, 2.0, 3.0)),
    (safe_rect_list, ("1234",), None),
    (safe_rect_list, ({"a": 1, "b": 2, "c": 3, "d": 4},), None),
    (safe_rect_list, (collections.deque([1, 2, 3, 4]),), (1.0, 2.0, 3.0, 4.0)),
])
def test_colour_rect_and_matrix_coercions(fn, args, expected):
    out = fn(*args)
    assert out == expected
    if expected is not None:
        assert type(out) is tuple and all(type(x) is float for x in out)


def test_later_arguments_are_not_converted_after_a_failure():
    touched = []

    class Watch:
        def __index__(self):
            touched.append(1)
            return 1

    assert safe_matrix(1, 0, 0, object(), Watch(), Watch()) is None
    assert touched == []
    assert safe_matrix(1, 0, 0, {"a": 1.5}, Watch(), Watch()) is None
    assert touched == [1, 1]


def test_self_containing_deep_and_surrogate_values_give_none():
    loop = [1, 2, 3]
    loop.append(loop)
    assert safe_rect_list(loop) is None
    twice = []
    twice.extend([twice, twice])
    assert safe_rect_list(twice) is None
    d = {}
    d["self"] = d
    assert safe_rect_list([1, 2, 3, 4, d]) is None
    deep = [1.0]
    for _ in range(100000):
        deep = [deep]
    assert safe_rect_list([1, 2, 3, 4, deep]) is None
    assert safe_rect_list([1, 2, 3, 4, "a\ud800"]) is None
    assert safe_rect_list([1, 2, 3, 4, {"\ud800": 1}]) is None
    assert safe_rect_list([1, 2, 3, 4, {1: 1}]) is None
    shared = [1.0]
    assert safe_rect_list([shared, shared, 3, 4]) is None   # shared, not cyclic: converts, rule refuses
    assert safe_rect_list([1, 2, 3, 4, [shared, shared]]) == (1.0, 2.0, 3.0, 4.0)


def test_functions_have_signatures_and_no_docstrings():
    for name, params in [("safe_int", "obj"), ("safe_float", "obj"), ("safe_matrix", "a, b, c, d, e, f"),
                         ("safe_rgb", "r, g, b"), ("safe_cmyk", "c, m, y, k"),
                         ("safe_rect", "a, b, c, d"), ("safe_rect_list", "obj")]:
        fn = getattr(_vostrel, name)
        assert fn.__text_signature__ == "(" + params + ")"
        assert fn.__doc__ is None
    assert safe_rgb(r=1, g=2, b=3) == (1.0, 2.0, 3.0)
    with pytest.raises(TypeError):
        safe_rgb(1, 2)
    with pytest.raises(TypeError):
        safe_int(obj=1, other=2)
