import array
import gc
import threading
import weakref

import pytest

import _vostrel
from _vostrel import CMap, IdentityCMap, IdentityCMapByte, PDFCIDFont, UnicodeMap

LABELS = [(CMap, (), "CMap.decode"), (IdentityCMap, (), "IdentityCMap.decode"),
          (IdentityCMapByte, (), "IdentityCMapByte.decode")]


@pytest.mark.parametrize("cls,args,label", LABELS)
def test_decode_takes_only_byte_buffers(cls, args, label):
    cmap = cls(*args)
    for bad in ["AB", 5, None, array.array("H", [65]), [0, 65]]:
        with pytest.raises(TypeError) as info:
            cmap.decode(bad)
        assert str(info.value) == label + " expects a bytes-like object"
    assert cmap.decode(b"") == ()


@pytest.mark.parametrize("data", [b"\x00\x41\x01\x02\x07", bytearray(b"\x00\x41\x01\x02\x07"),
                                  memoryview(b"\x00\x41\x01\x02\x07"), array.array("B", b"\x00\x41\x01\x02\x07"),
                                  memoryview(b"\x00x\x41x\x01x\x02x\x07")[::2]])
def test_identity_decoders_over_any_byte_buffer(data):
    assert IdentityCMap().decode(data) == (0x41, 0x102)
    assert IdentityCMap(vertical=True).decode(data=data) == (0x41, 0x102)
    assert IdentityCMapByte().decode(data) == (0, 0x41, 1, 2, 7)


def test_decode_copies_its_input():
    data = bytearray(b"\x00\x41")
    assert IdentityCMap().decode(data) == (65,)
    data[1] = 0x42
    assert IdentityCMap().decode(data) == (66,)


def test_empty_maps():
    cmap = CMap()
    assert cmap.decode(b"\x00\x01\xff") == ()
    assert repr(cmap) == "<CMap: ?>"
    assert cmap.attrs == {} and cmap.code2cid == {}
    umap = UnicodeMap()
    assert umap.get_unichr(5) is None and umap.get_unichr(cid=0) is None
    assert umap.cid2unichr == {} and repr(umap) == "<UnicodeMap: ?>"


@pytest.mark.parametrize("call,error", [
    (lambda: CMap(1), TypeError), (lambda: UnicodeMap(x=1), TypeError),
    (lambda: IdentityCMap(1), TypeError), (lambda: IdentityCMapByte(vertical=None), TypeError),
    (lambda: UnicodeMap().get_unichr(-1), OverflowError),
    (lambda: UnicodeMap().get_unichr(2 ** 32), OverflowError),
    (lambda: UnicodeMap().get_unichr(2 ** 64), OverflowError),
])
def test_argument_errors(call, error):
    with pytest.raises(error):
        call()


def test_get_unichr_names_its_argument():
    with pytest.raises(TypeError, match="argument 'cid'"):
        UnicodeMap().get_unichr(1.0)
    assert UnicodeMap().get_unichr(2 ** 32 - 1) is None


def cjk_font_cmap():
    return PDFCIDFont(None, {"Encoding": "90ms-RKSJ-H"}).cmap


def test_dict_properties_are_built_once():
    cmap = cjk_font_cmap()
    attrs = cmap.attrs
    assert attrs == {"CMapName": "90ms-RKSJ-H"}
    attrs["added"] = "kept"
    assert cmap.attrs is attrs and cmap.attrs["added"] == "kept"
    tree = cmap.code2cid
    tree.clear()
    assert cmap.code2cid is tree and cmap.code2cid == {}
    # The core map is untouched.
    assert cmap.decode(b"\x81\x40") == (0x8140,)
    assert repr(cmap) == "<CMap: 90ms-RKSJ-H>"


def test_full_two_byte_range_gives_every_code():
    tree = cjk_font_cmap().code2cid
    assert sorted(tree) == list(range(256))
    assert all(len(level) == 256 for level in tree.values())
    assert tree[0][0] == 0 and tree[0x81][0x40] == 0x8140 and tree[255][255] == 65535


def test_font_cmap_reads_are_independent():
    font = PDFCIDFont(None, {"Encoding": "UniJIS-UCS2-V"})
    first, second = font.cmap, font.cmap
    assert first is not second
    assert first.attrs == second.attrs == {"CMapName": "UniJIS-UCS2-V"}
    assert first.attrs is not second.attrs
    first.attrs["x"] = "y"
    assert "x" not in second.attrs and "x" not in font.cmap.attrs


def test_same_dict_for_concurrent_readers():
    cmap = cjk_font_cmap()
    seen = []
    threads = [threading.Thread(target=lambda: seen.append(cmap.code2cid)) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(d is seen[0] for d in seen)


def test_cached_dicts_holding_their_owner_are_collected():
    cmap = CMap()
    cmap.attrs["self"] = cmap
    umap = UnicodeMap()
    umap.cid2unichr[0] = umap
    refs = [weakref.ref(cmap), weakref.ref(umap)]
    del cmap, umap
    gc.collect()
    assert [r() for r in refs] == [None, None]


MEMBERS = {
    CMap: [lambda o: o.decode(b"a"), lambda o: o.attrs, lambda o: o.code2cid, repr],
    IdentityCMap: [lambda o: o.decode(b"ab")],
    IdentityCMapByte: [lambda o: o.decode(b"a")],
    UnicodeMap: [lambda o: o.get_unichr(1), lambda o: o.cid2unichr, repr],
}


@pytest.mark.parametrize("cls", list(MEMBERS))
def test_objects_whose_init_never_ran_are_refused(cls):
    blank = cls.__new__(cls)
    for member in MEMBERS[cls]:
        with pytest.raises(TypeError, match="initialized"):
            member(blank)
    # Unbound use on another object is refused the same way.
    with pytest.raises(TypeError):
        cls.__repr__(object()) if cls in (CMap, UnicodeMap) else cls.decode(object(), b"")
    cycle = [blank]
    cycle.append(cycle)
    del cycle, blank
    gc.collect()
