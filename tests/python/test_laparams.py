import inspect

import pytest

import _vostrel
from _vostrel import LAParams


def test_defaults_and_repr():
    p = LAParams()
    assert (p.line_overlap, p.char_margin, p.line_margin, p.word_margin) == (0.5, 2.0, 0.5, 0.1)
    assert p.boxes_flow == 0.5 and p.detect_vertical is False and p.all_texts is False
    assert repr(p) == ("LAParams(line_overlap=0.5, char_margin=2, line_margin=0.5, word_margin=0.1, "
                       "boxes_flow=Some(0.5), detect_vertical=false, all_texts=false)")


@pytest.mark.parametrize("kwargs, fragment", [
    (dict(char_margin=3), "char_margin=3,"),
    (dict(boxes_flow=1), "boxes_flow=Some(1.0)"),
    (dict(boxes_flow=None), "boxes_flow=None"),
    (dict(boxes_flow=1e-5), "boxes_flow=Some(1e-5)"),
    (dict(boxes_flow=2e16), "boxes_flow=Some(2e16)"),
    (dict(line_overlap=1e20), "line_overlap=100000000000000000000,"),
    (dict(word_margin=float("nan")), "word_margin=NaN,"),
    (dict(line_margin=float("-inf")), "line_margin=-inf,"),
    (dict(detect_vertical=True, all_texts=True), "detect_vertical=true, all_texts=true)"),
])
def test_repr_number_forms(kwargs, fragment):
    assert fragment in repr(LAParams(**kwargs))


def test_positional_arguments_and_int_become_float():
    p = LAParams(1, 3, 0.25, 0.2, None, True, False)
    assert p.char_margin == 3.0 and isinstance(p.char_margin, float)
    assert p.boxes_flow is None and p.detect_vertical is True


def test_boxes_flow_none_then_present_again():
    p = LAParams(boxes_flow=None)
    assert p.boxes_flow is None
    p.boxes_flow = 0.25
    assert p.boxes_flow == 0.25
    p.boxes_flow = 2.0  # stored unchecked; the core refuses it later
    assert p.boxes_flow == 2.0


@pytest.mark.parametrize("kwargs, message", [
    (dict(detect_vertical=1), "argument 'detect_vertical': "),
    (dict(all_texts=None), "argument 'all_texts': "),
    (dict(line_overlap="0.5"), "argument 'line_overlap': "),
    (dict(boxes_flow="x"), "argument 'boxes_flow': "),
])
def test_wrong_types_name_the_argument(kwargs, message):
    with pytest.raises(TypeError) as e:
        LAParams(**kwargs)
    assert str(e.value).startswith(message)


def test_setters_check_types_and_deleters_refuse():
    p = LAParams()
    with pytest.raises(TypeError, match="^argument 'value': "):
        p.word_margin = "x"
    with pytest.raises(TypeError):
        p.detect_vertical = 0
    assert p.word_margin == 0.1
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del p.word_margin
    assert p.word_margin == 0.1


def test_signature_doc_and_no_instance_dict():
    assert LAParams.__text_signature__ == (
        "(line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
        "boxes_flow=..., detect_vertical=False, all_texts=False)")
    assert LAParams.__doc__ == ("Layout analysis parameters.\n\n"
                                "Controls how characters are grouped into lines, words, and text boxes.")
    assert list(inspect.signature(LAParams).parameters) == [
        "line_overlap", "char_margin", "line_margin", "word_margin", "boxes_flow",
        "detect_vertical", "all_texts"]
    with pytest.raises(AttributeError):
        LAParams().other = 1


def test_laparams_is_second_in_all():
    assert _vostrel.__all__[:2] == ["__version__", "LAParams"]


def test_half_made_instance_is_refused_not_read():
    p = LAParams.__new__(LAParams)
    for read in (repr, lambda q: q.line_overlap, lambda q: q.boxes_flow, lambda q: q.all_texts):
        with pytest.raises(TypeError, match="initialized"):
            read(p)
    with pytest.raises(TypeError, match="initialized"):
        p.char_margin = 1.0
    with pytest.raises(TypeError, match="cannot be converted to 'LAParams'"):
        _vostrel.extract_text(b"%PDF-1.4", laparams=p)
