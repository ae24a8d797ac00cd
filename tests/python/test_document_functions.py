"""NumberTree, PDFResourceManager, decode_text, isnumber and the document
group's constants."""
import array

import pytest

import _vostrel
import ticker
from _vostrel import NumberTree, PDFResourceManager


class Ref:
    """A reference-like object: `objid` and `resolve()`."""

    def __init__(self, objid, target=None, fails=False):
        self.objid = objid
        self.target = target
        self.fails = fails
        self.resolved = 0

    def resolve(self):
        self.resolved += 1
        if self.fails:
            raise KeyError("gone")
        return self.target


X, Y = object(), object()


def cyclic_by_reference():
    ref = Ref(7)
    ref.target = {"Nums": [1, "a"], "Kids": [ref, Ref(8, {"Nums": [2, "b"]})]}
    return ref


def self_containing():
    node = {"Nums": [5, "e"], "Kids": []}
    node["Kids"].append(node)
    return node


def endless_chain():
    ref = Ref(1)
    ref.target = ref  # resolve() gives itself again
    return ref


@pytest.mark.parametrize("root, values", [
    ({"Nums": [3, X, 1, Y]}, [(3, X), (1, Y)]),  # walk order, not sorted
    ({"Nums": [1, "a", 1, "b"]}, [(1, "a"), (1, "b")]),
    ({"Nums": [1, "a", "1", "b", 2]}, [(1, "a")]),  # a str key is skipped, an odd item ignored
    ({"Nums": [Ref(4, 9), "v", True, "t"]}, [(9, "v"), (1, "t")]),  # keys resolved; bools are ints
    ({"Nums": Ref(3, [0, "z"])}, [(0, "z")]),
    ({"Nums": [0, "root"], "Kids": [{"Nums": [1, "k1"], "Kids": [{"Nums": [2, "k11"]}]},
                                     Ref(5, {"Nums": [3, "k2"]})]},
     [(0, "root"), (1, "k1"), (2, "k11"), (3, "k2")]),  # depth first
    ({"Nums": {"0": "x"}, "Kids": "ab"}, []),  # wrong types are ignored
    (cyclic_by_reference(), [(1, "a"), (2, "b")]),
    (self_containing(), [(5, "e")]),
    (Ref(2, fails=True), []),
    (endless_chain(), []),
    (None, []),
    (5, []),
])
def test_values(root, values):
    tree = NumberTree(root)
    assert tree.values == values
    assert list(tree) == values
    assert tree.values is not tree.values


def test_lookup():
    tree = NumberTree({"Nums": [1, "first", 1, "second"], "Kids": [{"Nums": [2, "kid"]}]})
    assert tree.lookup(1) == "first" and tree.lookup(2) == "kid" and tree.lookup(3) is None
    assert NumberTree(5).lookup(1) is None
    with pytest.raises(TypeError, match="argument 'key'"):
        tree.lookup("1")
    with pytest.raises(OverflowError):
        tree.lookup(2 ** 63)


def test_every_use_walks_again():
    nums = [1, "a"]
    tree = NumberTree({"Nums": nums})
    assert tree.lookup(2) is None
    nums += [2, "b"]
    assert tree.lookup(2) == "b"


class BadObjid:
    @property
    def objid(self):
        raise RuntimeError("objid broke")

    def resolve(self):
        return {}


class BadSequence(list):
    def __getitem__(self, i):
        raise IndexError("no item %d" % i)


@pytest.mark.parametrize("root, error, message", [
    (BadObjid(), RuntimeError, "objid broke"),
    ({"Kids": [BadObjid()]}, RuntimeError, "objid broke"),
    ({"Nums": BadSequence([1, 2])}, IndexError, "no item 0"),
    ({"Kids": BadSequence([1])}, IndexError, "no item 0"),
])
def test_errors_of_the_objects_are_raised(root, error, message):
    with pytest.raises(error, match=message):
        NumberTree(root).values


def test_deep_plain_tree_does_not_exhaust_the_stack():
    root = node = {}
    for i in range(50000):
        kid = {"Nums": [i, None]}
        node["Kids"] = [kid]
        node = kid
    values = NumberTree(root).values
    assert len(values) == 50000 and values[-1] == (49999, None)


def test_class_members_and_docs():
    assert NumberTree.__doc__ == "Number tree for PDF name/number trees."
    assert NumberTree.__text_signature__ == "(obj)"
    assert not hasattr(NumberTree, "__len__") and not hasattr(NumberTree, "__getitem__")
    assert PDFResourceManager.__text_signature__ == "(caching=True)"
    assert "\n" not in PDFResourceManager.__doc__


def test_resource_manager_font_numbers():
    rm = PDFResourceManager()
    assert rm.caching is True
    assert rm.get_font(7, None) == 1
    assert rm.get_font(None, Ref(7)) == 1  # the number taken from spec.objid
    assert rm.get_font(8, {}) == 2
    assert rm.get_font(None, object()) == 3  # no number: always a new font
    assert rm.get_font(None, Ref(-1)) == 4  # an unusable number counts as none
    off = PDFResourceManager(caching=False)
    assert off.caching is False
    assert [off.get_font(7, None), off.get_font(7, None)] == [1, 2]


@pytest.mark.parametrize("call, error", [
    (lambda: PDFResourceManager().get_font(-1, None), OverflowError),
    (lambda: PDFResourceManager().get_font("7", None), TypeError),
    (lambda: PDFResourceManager().get_font(7), TypeError),
    (lambda: PDFResourceManager(caching=1), TypeError),
])
def test_resource_manager_errors(call, error):
    with pytest.raises(error):
        call()


def utf16(text):
    return b"\xfe\xff" + text.encode("utf-16-be")


@pytest.mark.parametrize("data, text", [
    (b"\xfe\xff\x00A", "A"),
    (utf16("Gr\u00fc\u00dfe \u4e2d\U0001f600"), "Gr\u00fc\u00dfe \u4e2d\U0001f600"),
    (b"plain \x80\x93\xa0", "plain \u2022\ufb01\u20ac"),  # PDFDocEncoding
    (bytearray(b"\xfe\xff\x00B"), "B"),
    (memoryview(b"xyz")[::2], "xz"),
    (b"", ""),
])
def test_decode_text(data, text):
    assert _vostrel.decode_text(data) == text


@pytest.mark.parametrize("bad", ["text", 5, array.array("i", [1]), None])
def test_decode_text_refuses_non_bytes(bad):
    with pytest.raises(TypeError, match="^decode_text expects bytes-like object$"):
        _vostrel.decode_text(bad)


def test_decode_text_lets_other_threads_run():
    data = b"\xfe\xff" + "\u00e9t\u00e9 ".encode("utf-16-be") * (1 << 20)
    text, during = ticker.ticks_during(lambda: _vostrel.decode_text(data), pause=0.0005)
    assert len(text) == 4 * (1 << 20)
    assert during > 0


class Index:
    def __index__(self):
        return 3


class Floaty:
    def __float__(self):
        return 1.5


class BrokenFloat:
    def __float__(self):
        raise RuntimeError("no")


@pytest.mark.parametrize("obj, result", [
    (1, True), (1.5, True), (True, True), (2 ** 70, True), (Index(), True), (Floaty(), True),
    ("1", False), (None, False), ([1], False), (10 ** 400, False), (BrokenFloat(), False), (b"1", False),
])
def test_isnumber(obj, result):
    assert _vostrel.isnumber(obj) is result


def test_constants():
    assert _vostrel.PDFDocEncoding == _vostrel.decode_text(bytes(range(256)))
    assert _vostrel.PDFDocEncoding[65] == "A" and _vostrel.PDFDocEncoding[0x80] == "\u2022"
    assert type(_vostrel.INF) is int and _vostrel.INF == 2 ** 31 - 1
    assert _vostrel.MATRIX_IDENTITY == (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    assert type(_vostrel.MATRIX_IDENTITY) is tuple and type(_vostrel.MATRIX_IDENTITY[0]) is float
