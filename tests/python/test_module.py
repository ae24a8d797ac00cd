import inspect
import os
import pickle
import pydoc
import subprocess
import sys

import pytest

import _vostrel
import pdfgen


def test_version_and_all_start():
    assert _vostrel.__version__ == "1.1.0"
    assert _vostrel.__all__[0] == "__version__"
    assert _vostrel.__doc__ == "Python module for vostrel PDF library."


def test_second_import_returns_same_module():
    import importlib
    import sys
    mod = sys.modules["_vostrel"]
    assert importlib.import_module("_vostrel") is mod


def test_fixture_builder_output_passes_qpdf_check(tmp_path):
    data = pdfgen.simple_page(b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET")
    path = tmp_path / "hello.pdf"
    path.write_bytes(data)
    r = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr


# Every name of the module, in registration order.
ALL_NAMES = [
    "__version__", "LAParams",
    "safe_int", "safe_float", "safe_matrix", "safe_rgb", "safe_cmyk", "safe_rect", "safe_rect_list",
    "ascii85decode", "asciihexdecode", "lzwdecode", "lzwdecode_with_earlychange", "rldecode",
    "Arcfour", "CCITTG4Parser", "CCITTFaxDecoder",
    "PDFResourceManager", "PSLiteral", "PSKeyword", "PSBaseParser", "PSStackParser", "PDFParser",
    "PDFDocument", "PDFStream", "PDFPage", "NumberTree", "LIT", "KWD", "decode_text", "isnumber",
    "PDFDocEncoding", "INF", "MATRIX_IDENTITY", "KEYWORD_PROC_BEGIN", "KEYWORD_PROC_END",
    "KEYWORD_ARRAY_BEGIN", "KEYWORD_ARRAY_END", "KEYWORD_DICT_BEGIN", "KEYWORD_DICT_END",
    "CMap", "IdentityCMap", "IdentityCMapByte", "UnicodeMap", "CMapDB", "EncodingDB", "PDFFont",
    "PDFCIDFont", "name2unicode", "glyphname2unicode", "latin_encoding", "font_metrics", "get_widths",
    "ImageWriter",
    "LTPage", "LTChar", "LTTextLineHorizontal", "LTTextLineVertical", "LTTextBoxHorizontal",
    "LTTextBoxVertical", "LTImage", "LTFigure", "LTRect", "LTLine", "LTCurve", "LTAnno",
    "TextConverter", "HTMLConverter", "XMLConverter", "HOCRConverter", "TagExtractor",
    "async_runtime_poc", "extract_pages_async", "extract_pages_async_from_document", "PyTableStream",
    "extract_tables_stream_from_document",
    "extract_text", "extract_text_from_path", "extract_pages", "extract_pages_from_path",
    "extract_pages_with_images", "extract_pages_with_images_from_path", "process_page",
    "process_pages", "extract_tables_from_document", "_extract_tables_core",
    "_extract_tables_from_page_objects", "repair_pdf",
    "mult_matrix", "translate_matrix", "apply_matrix_pt", "apply_matrix_rect", "format_int_alpha",
    "format_int_roman", "shorten_str", "reorder_text_for_output", "unpad_aes", "Plane",
]

# The groups whose names are all registered by now.
COMPLETE_GROUPS = [
    ["safe_int", "safe_float", "safe_matrix", "safe_rgb", "safe_cmyk", "safe_rect", "safe_rect_list"],
    ["ascii85decode", "asciihexdecode", "lzwdecode", "lzwdecode_with_earlychange", "rldecode",
     "Arcfour", "CCITTG4Parser", "CCITTFaxDecoder"],
    ["CMap", "IdentityCMap", "IdentityCMapByte", "UnicodeMap", "CMapDB", "EncodingDB", "PDFFont",
     "PDFCIDFont", "name2unicode", "glyphname2unicode", "latin_encoding", "font_metrics", "get_widths"],
    ["mult_matrix", "translate_matrix", "apply_matrix_pt", "apply_matrix_rect", "format_int_alpha",
     "format_int_roman", "shorten_str", "reorder_text_for_output", "unpad_aes", "Plane"],
    ["ImageWriter", "LTPage", "LTChar", "LTTextLineHorizontal", "LTTextLineVertical", "LTTextBoxHorizontal",
     "LTTextBoxVertical", "LTImage", "LTFigure", "LTRect", "LTLine", "LTCurve", "LTAnno",
     "TextConverter", "HTMLConverter", "XMLConverter", "HOCRConverter", "TagExtractor"],
    ["async_runtime_poc", "extract_pages_async", "extract_pages_async_from_document", "PyTableStream",
     "extract_tables_stream_from_document"],
]


def test_all_lists_the_registered_names_in_registration_order():
    names = _vostrel.__all__
    assert names == [n for n in ALL_NAMES if n in names]
    for group in COMPLETE_GROUPS:
        start = names.index(group[0])
        assert names[start:start + len(group)] == group
    assert not hasattr(_vostrel, "PyPlaneIter") and not hasattr(_vostrel, "AsyncPageStream")


def test_table_group_names_follow_in_order():
    names = _vostrel.__all__
    group = ["extract_text", "extract_text_from_path", "extract_pages", "extract_pages_from_path",
             "extract_pages_with_images", "extract_pages_with_images_from_path", "process_page", "process_pages",
             "extract_tables_from_document", "_extract_tables_core", "_extract_tables_from_page_objects",
             "repair_pdf"]
    start = names.index(group[0])
    assert names[start:start + len(group)] == group
    present = group
    assert [names.index(n) for n in present] == sorted(names.index(n) for n in present)
    assert len(set(names)) == len(names)
    for n in names:
        assert hasattr(_vostrel, n)


DOCUMENT_GROUP = [
    "PDFResourceManager", "PSLiteral", "PSKeyword", "PSBaseParser", "PSStackParser", "PDFParser",
    "PDFDocument", "PDFStream", "PDFPage", "NumberTree", "LIT", "KWD", "decode_text", "isnumber",
    "PDFDocEncoding", "INF", "MATRIX_IDENTITY", "KEYWORD_PROC_BEGIN", "KEYWORD_PROC_END",
    "KEYWORD_ARRAY_BEGIN", "KEYWORD_ARRAY_END", "KEYWORD_DICT_BEGIN", "KEYWORD_DICT_END",
]


def test_document_group_names_follow_in_order():
    names = _vostrel.__all__
    start = names.index("PDFResourceManager")
    assert names[start:start + len(DOCUMENT_GROUP)] == DOCUMENT_GROUP
    assert start > names.index("LAParams")
    if "extract_text" in names:
        assert start + len(DOCUMENT_GROUP) <= names.index("extract_text")


FONT_GROUP = ["CMap", "IdentityCMap", "IdentityCMapByte", "UnicodeMap", "CMapDB", "EncodingDB", "PDFFont",
              "PDFCIDFont", "name2unicode", "glyphname2unicode", "latin_encoding", "font_metrics", "get_widths"]


def test_font_group_names_follow_in_order():
    names = _vostrel.__all__
    start = names.index("CMap")
    assert names[start:start + len(FONT_GROUP)] == FONT_GROUP
    assert names.index("KEYWORD_DICT_END") < start
    if "ImageWriter" in names:
        assert names.index("ImageWriter") == start + len(FONT_GROUP)


def test_layout_classes_are_named_in_the_module():
    for n in COMPLETE_GROUPS[-1][1:]:
        cls = getattr(_vostrel, n)
        assert cls.__name__ == n and cls.__module__ == "_vostrel"
    assert "PyLTPageIter" not in _vostrel.__all__ and not hasattr(_vostrel, "PyLTPageIter")


@pytest.mark.parametrize("main_first", [False, True])
def test_sub_interpreter_import_is_refused(main_first):
    # A first import inside a sub-interpreter used to wait forever: run each
    # case in a process of its own, with a time limit.
    pytest.importorskip("_xxsubinterpreters")
    code = (
        "import _xxsubinterpreters as interpreters\n"
        "if %r:\n"
        "    import _vostrel\n"
        "sub = interpreters.create()\n"
        "try:\n"
        "    interpreters.run_string(sub, 'import _vostrel')\n"
        "except interpreters.RunFailedError as e:\n"
        "    print(e)\n"
        "interpreters.destroy(sub)\n"
        "import _vostrel\n"
        "print(_vostrel.__version__)\n") % main_first
    env = dict(os.environ, PYTHONPATH=os.path.dirname(_vostrel.__file__))
    r = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                       timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == [
        "<class 'ImportError'>: _vostrel does not support loading in subinterpreters", "1.1.0"]



def test_crypto_library_is_opened_by_the_first_encrypted_file():
    # Importing must not load libcrypto (a cost every process would pay);
    # opening an encrypted file loads it and decrypts with it.
    fixture = os.path.join(os.path.dirname(__file__), "..", "fixtures",
                           "aes256_objstm_cr_tail.pdf")
    code = (
        "import sys, _vostrel\n"
        "def crypto():\n"
        "    return any('libcrypto' in line for line in open('/proc/self/maps'))\n"
        "print(crypto())\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "print(len(_vostrel.extract_text(data, password='user')) > 0, crypto())\n")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(_vostrel.__file__))
    r = subprocess.run([sys.executable, "-S", "-c", code, fixture], env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == ["False", "True True"]

def _to_unicode_page(content, mapping):
    # Helvetica with a ToUnicode CMap mapping the bytes a, b, c, ... in order.
    chars = "".join("<%02X> <%04X>\n" % (0x61 + i, ord(c)) for i, c in enumerate(mapping))
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CMapName /T def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
            "%d beginbfchar\n%sendbfchar\n"
            "endcmap CMapName currentdict /CMap defineresource pop end end\n"
            % (len(mapping), chars)).encode()
    return pdfgen.page_with(content, "/Font << /F1 5 0 R >>", [
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        pdfgen.stream("", cmap)])


def test_icu_is_opened_by_the_first_text_that_needs_it(tmp_path):
    # Importing must not load ICU, nor text that reads left to right
    # (Cyrillic, Japanese); a right-to-left line loads it and is reordered.
    content = b"BT /F1 12 Tf 72 700 Td (abcd) Tj ET"
    paths = []
    for name, mapping in [("cyrillic", "\u041c\u0438\u0440\u0021"),
                          ("japanese", "\u65e5\u672c\u8a9e\u3002"),
                          ("hebrew", "\u05e9\u05dc\u05d5\u05dd")]:
        path = tmp_path / (name + ".pdf")
        path.write_bytes(_to_unicode_page(content, mapping))
        paths.append(str(path))
    code = (
        "import sys, _vostrel\n"
        "def icu():\n"
        "    return any('libicuuc' in line for line in open('/proc/self/maps'))\n"
        "print(icu())\n"
        "for path in sys.argv[1:]:\n"
        "    text = _vostrel.extract_text_from_path(path)\n"
        "    print(ascii(text.split(chr(10))[0]), icu())\n")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(_vostrel.__file__))
    r = subprocess.run([sys.executable, "-S", "-c", code] + paths, env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == [
        "False",
        "'\\u041c\\u0438\\u0440!' False",
        "'\\u65e5\\u672c\\u8a9e\\u3002' False",
        "'\\u05dd\\u05d5\\u05dc\\u05e9' True"]


# name, call form, docstring
FUNCTIONS = [
    ("extract_text",
     'extract_text(data, password="", page_numbers=None, maxpages=0, caching=True, laparams=None)',
     "Extract text from PDF bytes."),
    ("extract_text_from_path",
     'extract_text_from_path(path, password="", page_numbers=None, maxpages=0, caching=True, '
     'laparams=None)',
     "Extract text from a PDF file path using memory-mapped I/O."),
    ("extract_pages",
     'extract_pages(data, password="", page_numbers=None, maxpages=0, caching=True, laparams=None)',
     "Extract pages (layout) from PDF bytes."),
    ("extract_pages_from_path",
     'extract_pages_from_path(path, password="", page_numbers=None, maxpages=0, caching=True, laparams=None)',
     "Extract pages (layout) from a PDF file path using memory-mapped I/O."),
    ("extract_pages_with_images",
     'extract_pages_with_images(data, output_dir, password="", page_numbers=None, maxpages=0, caching=True, '
     'laparams=None)',
     "Extract pages (layout) from PDF bytes while exporting images."),
    ("extract_pages_with_images_from_path",
     'extract_pages_with_images_from_path(path, output_dir, password="", page_numbers=None, maxpages=0, '
     'caching=True, laparams=None)',
     "Extract pages (layout) from a PDF file path while exporting images."),
    ("repair_pdf", "repair_pdf(data)", "Repair a PDF and return the repaired bytes."),
    ("extract_tables_from_document",
     "extract_tables_from_document(doc, geometries, table_settings=None, laparams=None)",
     "Extract tables from a document using per-page geometry."),
    ("_extract_tables_core",
     "_extract_tables_core(doc, page_index, page_bbox, mediabox, initial_doctop=0.0, table_settings=None, "
     "laparams=None, force_crop=False)",
     "Extract the tables of one page with the core table extraction."),
    ("_extract_tables_from_page_objects",
     "_extract_tables_from_page_objects(objects, page_bbox, mediabox, initial_doctop=0.0, table_settings=None, "
     "force_crop=False)",
     "Extract tables from page objects."),
    ("async_runtime_poc", "async_runtime_poc()",
     "Sanity check of the asynchronous runtime bridge: an awaitable that gives 42."),
    ("extract_pages_async",
     'extract_pages_async(data, password="", page_numbers=None, maxpages=0, caching=True, laparams=None)',
     "Extract pages asynchronously from PDF bytes."),
    ("extract_pages_async_from_document",
     "extract_pages_async_from_document(doc, page_numbers=None, maxpages=0, caching=True, laparams=None)",
     "Extract pages asynchronously from an existing PDFDocument."),
    ("extract_tables_stream_from_document",
     "extract_tables_stream_from_document(doc, geometries, table_settings=None, laparams=None, "
     "page_numbers=None, maxpages=0, caching=True)",
     "Extract tables as a blocking stream from an existing PDFDocument."),
    ("LIT", "LIT(name)", "LIT function - create an interned PSLiteral."),
    ("KWD", "KWD(name)", "KWD function - create an interned PSKeyword."),
    ("safe_int", "safe_int(obj)", None),
    ("safe_float", "safe_float(obj)", None),
    ("safe_matrix", "safe_matrix(a, b, c, d, e, f)", None),
    ("safe_rgb", "safe_rgb(r, g, b)", None),
    ("safe_cmyk", "safe_cmyk(c, m, y, k)", None),
    ("safe_rect", "safe_rect(a, b, c, d)", None),
    ("safe_rect_list", "safe_rect_list(obj)", None),
    ("ascii85decode", "ascii85decode(data)", None),
    ("asciihexdecode", "asciihexdecode(data)", None),
    ("lzwdecode", "lzwdecode(data)", None),
    ("lzwdecode_with_earlychange", "lzwdecode_with_earlychange(data, early_change=1)", None),
    ("rldecode", "rldecode(data)", None),
    ("mult_matrix", "mult_matrix(m1, m0)", None),
    ("translate_matrix", "translate_matrix(m, v)", None),
    ("apply_matrix_pt", "apply_matrix_pt(m, v)", None),
    ("apply_matrix_rect", "apply_matrix_rect(m, rect)", None),
    ("format_int_alpha", "format_int_alpha(value)", None),
    ("format_int_roman", "format_int_roman(value)", None),
    ("shorten_str", "shorten_str(s, size)", None),
    ("reorder_text_for_output", "reorder_text_for_output(text)", None),
    ("unpad_aes", "unpad_aes(data)", None),
    ("decode_text", "decode_text(data)", "Decode text using vostrel_core utilities."),
    ("isnumber", "isnumber(obj)", "Check if an object is a number."),
    ("name2unicode", "name2unicode(name)", "The text of a glyph name."),
    ("glyphname2unicode", "glyphname2unicode()", "The glyph list as a new dict of glyph name to character."),
    ("latin_encoding", "latin_encoding()",
     "The Latin character set: (name, std, mac, win, pdf) rows, None where an encoding lacks the glyph."),
    ("font_metrics", "font_metrics()", "The standard-font metrics: font name to (descriptor, widths)."),
    ("get_widths", "get_widths(seq)", "The widths of a W array, by CID."),
]


@pytest.mark.parametrize("name,call,doc", FUNCTIONS)
def test_functions_are_built_in_functions_of_the_module(name, call, doc):
    f = getattr(_vostrel, name)
    assert type(f) is type(len)
    assert f.__self__ is _vostrel
    assert f.__module__ == "_vostrel"
    assert f.__name__ == f.__qualname__ == name
    assert f.__doc__ == doc
    assert name + f.__text_signature__ == call
    params = list(inspect.signature(f).parameters)
    assert params == [p.split("=")[0] for p in call[len(name) + 1:-1].split(", ") if p]
    text = pydoc.plain(pydoc.render_doc(f))
    assert "built-in function %s in module _vostrel" % name in text
    assert "PyCapsule" not in text
    assert pickle.loads(pickle.dumps(f)) is f


def test_functions_bind_arguments_by_name():
    with pytest.raises(TypeError, match="extract_text"):
        _vostrel.extract_text()
    with pytest.raises(TypeError, match="repair_pdf"):
        _vostrel.repair_pdf(b"", data=b"")
    assert _vostrel.extract_text(data=pdfgen.simple_page(b""), maxpages=1) == "\x0c"


@pytest.mark.parametrize("call", [
    lambda: _vostrel.extract_text(b"x", 1, 2, 3, 4, 5, 6, 7, 8, 9),
    lambda: _vostrel.process_page(1, 2, 3, 4),
    lambda: _vostrel.LAParams(1, 2, 3, 4, 5, 6, 7, 8, 9, 10),
])
def test_a_call_error_shows_the_signature_with_its_real_defaults(call):
    with pytest.raises(TypeError) as info:
        call()
    message = str(info.value)
    assert " positional argument" in message.splitlines()[0]
    assert "\nSignature: " in message
    # Not the binding library's "name: object = None" for defaults that refuse None.
    assert "= None" not in message and ": object" not in message
    assert "object at 0x" not in message
