import gzip
import json
import os
import socket
import sys
import types
import uuid

import pytest

import _vostrel
import cmapdata
from _vostrel import CMapDB


class Dirs:
    """CMAP_PATH and the companion package's cmap folder, both temporary."""

    def __init__(self, tmp_path, monkeypatch):
        self.env = tmp_path / "env"
        self.env.mkdir()
        package = tmp_path / "pkg" / "quorvale"
        self.package = package / "cmap"
        self.package.mkdir(parents=True)
        fake = types.ModuleType("quorvale")
        fake.__file__ = str(package / "__init__.py")
        monkeypatch.setitem(sys.modules, "quorvale", fake)
        monkeypatch.setenv("CMAP_PATH", str(self.env))
        self.monkeypatch = monkeypatch

    def cmap(self, name, value, where=None):
        return cmapdata.write_json((where or self.env) / (name + ".json.gz"), value)

    def raw(self, name, data, where=None):
        path = (where or self.env) / (name + ".json.gz")
        path.write_bytes(data)
        return path


@pytest.fixture
def dirs(tmp_path, monkeypatch):
    return Dirs(tmp_path, monkeypatch)


def gz(text):
    return gzip.compress(text if isinstance(text, bytes) else text.encode())


IDENTITY = [
    ("Identity-H", _vostrel.IdentityCMap, False),
    ("Identity-V", _vostrel.IdentityCMap, True),
    ("DLIdent-H", _vostrel.IdentityCMap, False),
    ("DLIdent-V", _vostrel.IdentityCMap, True),
    ("OneByteIdentityH", _vostrel.IdentityCMapByte, False),
    ("OneByteIdentityV", _vostrel.IdentityCMapByte, True),
]


@pytest.mark.parametrize("name,cls,vertical", IDENTITY)
def test_identity_names_need_neither_the_package_nor_files(monkeypatch, name, cls, vertical):
    monkeypatch.setitem(sys.modules, "quorvale", None)
    monkeypatch.setenv("CMAP_PATH", "/nonexistent")
    cmap = CMapDB.get_cmap(name)
    assert type(cmap) is cls
    assert CMapDB.is_vertical(name) is vertical
    # The NUL is removed before the lookup, but the predicates see it.
    assert type(CMapDB.get_cmap(name + "\0")) is cls
    assert type(CMapDB.get_cmap("\0".join(name))) is cls
    assert CMapDB.is_identity_cmap(name + "\0") is False
    assert CMapDB.is_identity_cmap_byte(name + "\0") is False
    assert CMapDB.get_cmap(name) is not cmap


def test_predicates():
    assert [CMapDB.is_identity_cmap(n) for n in ("Identity-H", "DLIdent-V", "identity-h", "OneByteIdentityH")] == \
        [True, True, False, False]
    assert [CMapDB.is_identity_cmap_byte(n) for n in ("OneByteIdentityV", "Identity-H")] == [True, False]
    assert [CMapDB.is_vertical(n) for n in ("90ms-RKSJ-V", "V", "H", "", "v")] == [True, True, False, False, False]
    assert [CMapDB.is_cjk_2byte_cmap(n) for n in ("90ms-RKSJ-H", "UniCNS-UTF16-V", "H", "Identity-H")] == \
        [True, True, True, False]
    with pytest.raises(TypeError, match="argument 'name'"):
        CMapDB.is_vertical(b"V")
    with pytest.raises(TypeError, match="argument 'vertical'"):
        CMapDB.get_unicode_map("x", vertical=1)
    with pytest.raises(TypeError):
        CMapDB()


def test_companion_failures_come_before_any_search(dirs):
    dirs.cmap("Found", {"CODE2CID": {}})
    assert repr(CMapDB.get_cmap("Found")) == "<CMap: Found>"
    dirs.monkeypatch.setitem(sys.modules, "quorvale", None)
    with pytest.raises(ImportError):
        CMapDB.get_cmap("Found")
    bare = types.ModuleType("quorvale")
    dirs.monkeypatch.setitem(sys.modules, "quorvale", bare)
    with pytest.raises(AttributeError):
        CMapDB.get_unicode_map("Found")
    bare.__file__ = None
    with pytest.raises(TypeError):
        CMapDB.get_cmap("Found")


def test_search_order(dirs):
    dirs.cmap("Both", {"CODE2CID": {"1": 1}})
    dirs.cmap("Both", {"CODE2CID": {"2": 2}}, where=dirs.package)
    dirs.cmap("PackageOnly", {"CODE2CID": {"3": 3}}, where=dirs.package)
    assert CMapDB.get_cmap("Both").code2cid == {1: 1}
    assert CMapDB.get_cmap("PackageOnly").code2cid == {3: 3}
    # Read at every call: the first directory changes with the variable.
    dirs.monkeypatch.setenv("CMAP_PATH", str(dirs.env / "missing"))
    assert CMapDB.get_cmap("Both").code2cid == {2: 2}
    # Empty: matches nothing, and the default directory is not used either.
    dirs.monkeypatch.setenv("CMAP_PATH", "")
    assert CMapDB.get_cmap("Both").code2cid == {2: 2}
    # A name with "/" reaches into subdirectories of a searched directory.
    (dirs.package / "sub").mkdir()
    dirs.cmap("sub/Deep", {"CODE2CID": {"4": 4}}, where=dirs.package)
    assert CMapDB.get_cmap("sub/Deep").code2cid == {4: 4}
    assert CMapDB.get_cmap("sub/De\0ep").attrs == {"CMapName": "sub/Deep"}


@pytest.fixture
def default_dir():
    """A data file in the default directory, when the test may write there."""
    root = "/usr/share/quorvale"
    created = not os.path.isdir(root)
    name = "vostrel-test-" + uuid.uuid4().hex
    try:
        os.makedirs(root, exist_ok=True)
        cmapdata.write_json(os.path.join(root, name + ".json.gz"), {"CODE2CID": {"5": 5}})
    except PermissionError:
        pytest.skip("the default directory is not writable")
    yield name
    os.unlink(os.path.join(root, name + ".json.gz"))
    if created:
        os.rmdir(root)


def test_default_directory_only_when_the_variable_is_unset(dirs, default_dir):
    dirs.monkeypatch.delenv("CMAP_PATH")
    assert CMapDB.get_cmap(default_dir).code2cid == {5: 5}
    # A value that is not valid Unicode counts as unset.
    dirs.monkeypatch.setitem(os.environb, b"CMAP_PATH", os.fsencode(str(dirs.env)) + b"\xff")
    assert CMapDB.get_cmap(default_dir).code2cid == {5: 5}
    dirs.monkeypatch.setenv("CMAP_PATH", "")
    with pytest.raises(KeyError):
        CMapDB.get_cmap(default_dir)


def test_names_leading_outside_a_directory_find_nothing(dirs, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    dirs.cmap("Escape", {"CODE2CID": {}}, where=outside)
    dirs.cmap("Escape", {"CODE2CID": {}}, where=tmp_path)
    (dirs.env / "Link.json.gz").symlink_to(outside / "Escape.json.gz")
    # A sibling whose name extends the directory's is outside too.
    sibling = tmp_path / (dirs.env.name + "x")
    sibling.mkdir()
    dirs.cmap("Sibling", {"CODE2CID": {}}, where=sibling)
    for name in ["../outside/Escape", "../Escape", str(outside / "Escape"), "Link",
                 "../" + sibling.name + "/Sibling", str(sibling / "Sibling")]:
        with pytest.raises(KeyError) as info:
            CMapDB.get_cmap(name)
        assert info.value.args == ("CMap not found: " + name,)
    # Absolute names and links that stay inside are found.
    inside = dirs.cmap("Inside", {"CODE2CID": {"6": 6}})
    (dirs.env / "Alias.json.gz").symlink_to("Inside.json.gz")
    assert CMapDB.get_cmap(str(inside)[:-len(".json.gz")]).code2cid == {6: 6}
    assert CMapDB.get_cmap("Alias").code2cid == {6: 6}
    assert CMapDB.get_cmap("../env/Inside").code2cid == {6: 6}


def test_not_found_messages(dirs):
    with pytest.raises(KeyError) as info:
        CMapDB.get_cmap("Nope\0")
    assert info.value.args == ("CMap not found: Nope",)
    with pytest.raises(KeyError) as info:
        CMapDB.get_unicode_map("Nope")
    assert info.value.args == ("CMap not found: to-unicode-Nope",)


def test_a_file_that_cannot_be_opened_does_not_fall_back(dirs):
    dirs.cmap("Sock", {"CODE2CID": {}}, where=dirs.package)
    path = dirs.env / "Sock.json.gz"
    server = socket.socket(socket.AF_UNIX)
    try:
        server.bind(str(path))
        with pytest.raises(ValueError) as info:
            CMapDB.get_cmap("Sock")
    finally:
        server.close()
    message = str(info.value)
    assert message.startswith("failed to open " + os.path.realpath(path) + ": ")
    assert message.endswith(")") and "(os error " in message


def test_a_fifo_without_writer_fails_without_waiting(dirs):
    path = dirs.env / "Fifo.json.gz"
    os.mkfifo(path)
    with pytest.raises(ValueError, match="^failed to parse "):
        CMapDB.get_cmap("Fifo")


VALID = json.dumps({"CODE2CID": {"65": 1}})

# data-file bytes -> message after "failed to parse <path>: " (a prefix of the
# reader's own text is enough)
PARSE_FAILURES = [
    ("plain JSON, not gzip", VALID.encode(), ""),
    ("empty file", b"", ""),
    ("truncated", gz(VALID)[:-12], ""),
    ("damaged", gz(VALID)[:12] + b"\xff" * 8 + gz(VALID)[20:], ""),
    ("invalid UTF-8", gz(b'{"CODE2CID": {}, "x": "\xff"}'), ""),
    ("text after the value", gz(VALID + " x"), ""),
    ("a second value", gz(VALID + VALID), ""),
    ("empty JSON", gz(b"  "), ""),
    ("lone surrogate escape", gz(b'{"CODE2CID": {}, "x": "\\ud800"}'), ""),
]


@pytest.mark.parametrize("what,data,_", PARSE_FAILURES, ids=[c[0] for c in PARSE_FAILURES])
def test_unreadable_files(dirs, what, data, _):
    path = dirs.raw("Bad", data)
    with pytest.raises(ValueError) as info:
        CMapDB.get_cmap("Bad")
    prefix = "failed to parse " + os.path.realpath(path) + ": "
    assert str(info.value).startswith(prefix)
    assert len(str(info.value)) > len(prefix)


def test_trailing_white_space_is_accepted(dirs):
    dirs.raw("Spaced", gz(" \n" + VALID + " \r\n\t "))
    assert CMapDB.get_cmap("Spaced").code2cid == {65: 1}


BIG = 2 ** 64

# CMap data file content (as JSON text) -> ValueError message
CMAP_FAILURES = [
    ("[]", "CODE2CID missing from CMap data"),
    ("5", "CODE2CID missing from CMap data"),
    ('{"IS_VERTICAL": true}', "CODE2CID missing from CMap data"),
    ('{"CODE2CID": 5}', "CODE2CID must be an object"),
    ('{"CODE2CID": [1]}', "CODE2CID must be an object"),
    ('{"CODE2CID": {"256": 1}}', "CODE2CID key out of range: 256"),
    ('{"CODE2CID": {"65535": 1}}', "CODE2CID key out of range: 65535"),
    ('{"CODE2CID": {"70000": 1}}', "CODE2CID key is not int: 70000"),
    ('{"CODE2CID": {"-1": 1}}', "CODE2CID key is not int: -1"),
    ('{"CODE2CID": {"": 1}}', "CODE2CID key is not int: "),
    ('{"CODE2CID": {"+": 1}}', "CODE2CID key is not int: +"),
    ('{"CODE2CID": {" 1": 1}}', "CODE2CID key is not int:  1"),
    ('{"CODE2CID": {"0x10": 1}}', "CODE2CID key is not int: 0x10"),
    ('{"CODE2CID": {"\u0661": 1}}', "CODE2CID key is not int: \u0661"),
    ('{"CODE2CID": {"1": 4294967296}}', "CODE2CID cid out of range"),
    ('{"CODE2CID": {"1": 18446744073709551615}}', "CODE2CID cid out of range"),
    ('{"CODE2CID": {"1": 18446744073709551616}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": -1}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": 1.0}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": 1e2}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": "5"}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": true}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": null}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": [5]}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"1": {"2": {"x": 1}}}}', "CODE2CID key is not int: x"),
    # Keys are visited in byte order: "10" before "9", "B" before "a".
    ('{"CODE2CID": {"9": "x", "10": "y"}}', "CODE2CID values must be objects or integers"),
    ('{"CODE2CID": {"a": 1, "B": 1}}', "CODE2CID key is not int: B"),
    ('{"CODE2CID": {"9": 1, "10": {"300": 1}, "2": {"x": 1}}}', "CODE2CID key out of range: 300"),
]


@pytest.mark.parametrize("key,byte", [("007", 7), ("+65", 65), ("0", 0), ("255", 255),
                                      ("00000000000000000000065", 65), ("+0255", 255)])
def test_key_forms(dirs, key, byte):
    dirs.cmap("Keys", {"CODE2CID": {key: 9}})
    cmap = CMapDB.get_cmap("Keys")
    assert cmap.code2cid == {byte: 9}
    assert cmap.decode(bytes([byte])) == (9,)


def test_leaf_bounds_and_codes(dirs):
    dirs.cmap("Leaves", {"CODE2CID": {"1": 4294967295, "2": 0, "129": {"64": 633, "65": {"1": 7}}}})
    cmap = CMapDB.get_cmap("Leaves")
    assert cmap.code2cid == {1: 4294967295, 2: 0, 129: {64: 633, 65: {1: 7}}}
    assert cmap.decode(b"\x01\x02\x81\x40\x81\x41\x01\xff") == (4294967295, 0, 633, 7)


def test_duplicate_keys_keep_the_later(dirs):
    dirs.raw("Dup", gz('{"CODE2CID": {"1": 1, "1": 2}, "CODE2CID": {"1": 3, "1": 4}}'))
    assert CMapDB.get_cmap("Dup").code2cid == {1: 4}


def test_empty_tree_maps_nothing(dirs):
    dirs.cmap("Empty", {"CODE2CID": {}, "other": [1, 2]})
    cmap = CMapDB.get_cmap("Empty")
    assert cmap.code2cid == {} and cmap.decode(b"\x00\x01") == ()
    assert cmap.attrs == {"CMapName": "Empty"}


@pytest.mark.parametrize("name,flag,vertical", [
    ("Name-V", None, True), ("Name-V", False, False), ("Name-V", 1, True),
    ("Name-H", True, True), ("Name-H", None, False), ("Name-H", "true", False),
])
def test_writing_direction(dirs, name, flag, vertical):
    content = {"CODE2CID": {}}
    if flag is not None:
        content["IS_VERTICAL"] = flag
    dirs.cmap(name, content)
    expected = {"CMapName": name, "WMode": "1"} if vertical else {"CMapName": name}
    assert CMapDB.get_cmap(name).attrs == expected


def test_deep_nesting_loads_or_fails_without_crashing(dirs):
    depth = 100000
    dirs.raw("Deep", gz('{"CODE2CID":' + '{"1":' * depth + "5" + "}" * depth + "}"))
    cmap = CMapDB.get_cmap("Deep")
    assert cmap.decode(b"\x01" * 8) == ()
    dirs.raw("DeepArray", gz('{"CODE2CID": {"1": ' + "[" * depth + "]" * depth + "}}"))
    with pytest.raises(ValueError, match="^CODE2CID values must be objects or integers$"):
        CMapDB.get_cmap("DeepArray")
    dirs.raw("DeepTop", gz("[" * depth + "]" * depth))
    with pytest.raises(ValueError, match="^CODE2CID missing from CMap data$"):
        CMapDB.get_cmap("DeepTop")
    dirs.raw("DeepOpen", gz("[" * depth))
    with pytest.raises(ValueError, match="^failed to parse "):
        CMapDB.get_cmap("DeepOpen")


def test_unicode_maps(dirs):
    dirs.cmap("to-unicode-Japan", {"CID2UNICHR_H": {"1": "A", "+2": "", "7": "x", "07": "y", "4294967295": "\U0001F600"}})
    umap = CMapDB.get_unicode_map("Japan")
    assert repr(umap) == "<UnicodeMap: Japan>"
    assert umap.cid2unichr == {1: "A", 2: "", 7: "x", 4294967295: "\U0001F600"}
    assert [umap.get_unichr(c) for c in (1, 2, 3, 7, 4294967295)] == ["A", "", None, "x", "\U0001F600"]
    assert CMapDB.get_unicode_map("Ja\0pan").cid2unichr == umap.cid2unichr
    with pytest.raises(ValueError) as info:
        CMapDB.get_unicode_map("Japan", True)
    assert str(info.value) == "CID2UNICHR_V missing from Unicode map"
    dirs.cmap("to-unicode-Both", {"CID2UNICHR_H": {"1": "h"}, "CID2UNICHR_V": {"1": "v"}})
    vertical = CMapDB.get_unicode_map(name="Both", vertical=True)
    assert vertical.get_unichr(1) == "v" and vertical.cid2unichr == {1: "v"}
    assert repr(vertical) == "<UnicodeMap: Both>"


UNICODE_FAILURES = [
    ("[]", "CID2UNICHR_H missing from Unicode map"),
    ('{"CID2UNICHR_V": {}}', "CID2UNICHR_H missing from Unicode map"),
    ('{"CID2UNICHR_H": []}', "CID2UNICHR must be an object"),
    ('{"CID2UNICHR_H": "A"}', "CID2UNICHR must be an object"),
    ('{"CID2UNICHR_H": {"4294967296": "A"}}', "CID2UNICHR key is not int: 4294967296"),
    ('{"CID2UNICHR_H": {"-1": "A"}}', "CID2UNICHR key is not int: -1"),
    ('{"CID2UNICHR_H": {"1.0": "A"}}', "CID2UNICHR key is not int: 1.0"),
    ('{"CID2UNICHR_H": {"1": 65}}', "CID2UNICHR values must be strings"),
    ('{"CID2UNICHR_H": {"1": null}}', "CID2UNICHR values must be strings"),
    ('{"CID2UNICHR_H": {"2": 5, "10": "x", "x": "y"}}', "CID2UNICHR values must be strings"),
]


# (file, call) for each kind of data file
KINDS = {"cmap": ("Bad", CMapDB.get_cmap), "unicode": ("to-unicode-Bad", CMapDB.get_unicode_map)}


@pytest.mark.parametrize("kind,content,message", [("cmap",) + c for c in CMAP_FAILURES] +
                         [("unicode",) + c for c in UNICODE_FAILURES])
def test_content_failures(dirs, kind, content, message):
    file_name, get = KINDS[kind]
    dirs.raw(file_name, gz(content))
    with pytest.raises(ValueError) as info:
        get("Bad")
    assert str(info.value) == message


def test_nothing_is_cached(dirs):
    dirs.cmap("Changing", {"CODE2CID": {"1": 1}})
    first = CMapDB.get_cmap("Changing")
    dirs.cmap("Changing", {"CODE2CID": {"1": 2}})
    assert CMapDB.get_cmap("Changing").code2cid == {1: 2}
    assert first.code2cid == {1: 1}


@pytest.fixture(scope="module")
def poppler_tables(tmp_path_factory):
    if not os.path.exists(cmapdata.CMAP_SOURCE):
        pytest.skip("poppler-data is not installed")
    out = tmp_path_factory.mktemp("poppler")
    cmapdata.convert_poppler_data(str(out))
    return out


def test_shift_jis_kana_and_kanji_agree_with_cp932(poppler_tables, monkeypatch):
    monkeypatch.setenv("CMAP_PATH", str(poppler_tables))
    cmap = CMapDB.get_cmap("90ms-RKSJ-H")
    umap = CMapDB.get_unicode_map("Adobe-Japan1")
    assert repr(cmap) == "<CMap: 90ms-RKSJ-H>"
    checked, mismatches = 0, []
    for lead in [0x82, 0x83] + list(range(0x88, 0x99)):
        for trail in range(256):
            code = bytes([lead, trail])
            try:
                expected = code.decode("cp932")
            except UnicodeDecodeError:
                continue
            got = "".join(umap.get_unichr(cid) or "\ufffd" for cid in cmap.decode(code))
            checked += 1
            if got != expected:
                mismatches.append((code.hex(), expected, got))
    assert checked > 3000
    assert mismatches == []
