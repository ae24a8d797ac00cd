import array
import math

import pytest

from _vostrel import (apply_matrix_pt, apply_matrix_rect, format_int_alpha, format_int_roman, mult_matrix,
                      reorder_text_for_output, shorten_str, translate_matrix, unpad_aes)


@pytest.mark.parametrize("fn, args, expected", [
    (mult_matrix, ((1, 0, 0, 1, 10, 20), (2, 0, 0, 2, 0, 0)), (2.0, 0.0, 0.0, 2.0, 20.0, 40.0)),
    (mult_matrix, ((2, 0, 0, 2, 0, 0), (1, 0, 0, 1, 10, 20)), (2.0, 0.0, 0.0, 2.0, 10.0, 20.0)),
    (mult_matrix, ((0, 1, -1, 0, 0, 0), (1, 2, 3, 4, 5, 6)), (3.0, 4.0, -1.0, -2.0, 5.0, 6.0)),
    (translate_matrix, ((2, 0, 0, 2, 5, 5), (1, 1)), (2.0, 0.0, 0.0, 2.0, 7.0, 7.0)),
    (translate_matrix, ((0, 1, -1, 0, 3, 4), (1.5, 0)), (0.0, 1.0, -1.0, 0.0, 3.0, 5.5)),
    (apply_matrix_pt, ((1, 0, 0, 1, 0, 0), (3, 4)), (3.0, 4.0)),
    (apply_matrix_pt, ((2, 1, -1, 3, 10, 20), (1, 2)), (10.0, 27.0)),
    (apply_matrix_rect, ((0, 1, -1, 0, 0, 0), (0, 0, 2, 1)), (-1.0, 0.0, 0.0, 2.0)),
    (apply_matrix_rect, ((-1, 0, 0, -1, 0, 0), (1, 2, 3, 4)), (-3.0, -4.0, -1.0, -2.0)),
])
def test_matrix_functions(fn, args, expected):
    out = fn(*args)
    assert type(out) is tuple and out == expected
    assert all(type(x) is float for x in out)


def test_matrix_arguments_by_name_and_number_types():
    assert mult_matrix(m0=(1, 0, 0, 1, 1, 1), m1=(1, 0, 0, 1, 0.5, True)) == (1, 0, 0, 1, 1.5, 2)
    assert apply_matrix_pt(m=(1, 0, 0, 1, 0, 0), v=(math.inf, 1))[0] == math.inf


@pytest.mark.parametrize("call, error, message", [
    (lambda: apply_matrix_pt((1, 0, 0, 1, 0, 0), [3, 4]), TypeError, "^argument 'v': "),
    (lambda: apply_matrix_pt([1, 0, 0, 1, 0, 0], (3, 4)), TypeError, "^argument 'm': "),
    (lambda: mult_matrix((1, 0, 0, 1, 0, 0), None), TypeError, "^argument 'm0': "),
    (lambda: mult_matrix((1, 0, 0, 1, 0, "0"), (1, 0, 0, 1, 0, 0)), TypeError, "^argument 'm1': "),
    (lambda: apply_matrix_rect((1, 0, 0, 1, 0, 0), (0, 0, 1)), ValueError,
     "^expected tuple of length 4, but got tuple of length 3$"),
    (lambda: translate_matrix((1, 0, 0, 1, 0), (1, 1)), ValueError,
     "^expected tuple of length 6, but got tuple of length 5$"),
    (lambda: translate_matrix((1, 0, 0, 1, 0, 0), (1, 1, 1)), ValueError,
     "^expected tuple of length 2, but got tuple of length 3$"),
    (lambda: apply_matrix_rect((1, 0, 0, 1, 0, 0), rect=array.array("d", [0, 0, 1, 1])), TypeError,
     "^argument 'rect': "),
    (lambda: format_int_alpha(-1), OverflowError, ""),
    (lambda: format_int_roman(2 ** 32), OverflowError, ""),
    (lambda: format_int_roman("4"), TypeError, "^argument 'value': "),
    (lambda: format_int_alpha(0), ValueError, "^value must be positive$"),
    (lambda: format_int_roman(0), ValueError, "^value must be in range 1..4000$"),
    (lambda: format_int_roman(4000), ValueError, "^value must be in range 1..4000$"),
    (lambda: shorten_str(b"text", 3), TypeError, "^argument 's': "),
    (lambda: shorten_str("text", -1), OverflowError, ""),
    (lambda: shorten_str("text", 2.0), TypeError, "^argument 'size': "),
    (lambda: reorder_text_for_output(b"abc"), TypeError, "^argument 'text': "),
    (lambda: unpad_aes("text"), TypeError, "^expected bytes-like object$"),
    (lambda: unpad_aes(array.array("h", [1])), TypeError, "^expected bytes-like object$"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize("value, alpha, roman", [
    (1, "a", "i"), (4, "d", "iv"), (26, "z", "xxvi"), (27, "aa", "xxvii"), (28, "ab", "xxviii"),
    (702, "zz", "dccii"), (703, "aaa", "dcciii"), (1999, "bxw", "mcmxcix"), (3999, "ewu", "mmmcmxcix"),
])
def test_page_number_formats(value, alpha, roman):
    assert format_int_alpha(value) == alpha
    assert format_int_roman(value=value) == roman


def test_format_int_alpha_at_the_top_of_its_range():
    assert format_int_alpha(2 ** 32 - 1) == "mwlqkwu"


TWENTY = "abcdefghijklmnopqrst"


@pytest.mark.parametrize("s, size, expected", [
    (TWENTY, 10, "ab ... st"),
    (TWENTY, 11, "abc ... rst"),
    (TWENTY, 20, TWENTY),
    (TWENTY, 25, TWENTY),
    (TWENTY, 3, "abc"),
    (TWENTY, 0, ""),
    ("ab", 6, "ab"),
    ("\u00e9\u4e2d" * 10, 9, "\u00e9\u4e2d ... \u00e9\u4e2d"),
])
def test_shorten_str(s, size, expected):
    assert shorten_str(s, size) == expected


@pytest.mark.parametrize("text, expected", [
    ("abc \u05d0\u05d1\u05d2", "abc \u05d2\u05d1\u05d0"),
    ("\u05d0\u05d1\n\u05d2\u05d3", "\u05d1\u05d0\n\u05d3\u05d2"),
    ("\ufefb", "\u0644\u0627"),            # a presentation form: NFKC
    ("plain text\n", "plain text\n"),
    ("", ""),
])
def test_reorder_text_for_output(text, expected):
    assert reorder_text_for_output(text) == expected


@pytest.mark.parametrize("data, expected", [
    (bytes(12) + bytes([4] * 4), bytes(12)),
    (bytes(15) + bytes([0]), bytes(15) + bytes([0])),
    (bytes(15) + bytes([17]), bytes(15) + bytes([17])),
    (bytes(13) + bytes([2, 3, 3]), bytes(13) + bytes([2, 3, 3])),
    (bytes([1]), b""),
    (bytes([16] * 16), b""),
    (bytes([5, 5, 5]), bytes([5, 5, 5])),
    (b"", b""),
])
def test_unpad_aes(data, expected):
    for form in (data, bytearray(data), memoryview(data)):
        out = unpad_aes(form)
        assert out == expected and type(out) is bytes
