import subprocess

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


def test_table_group_names_follow_in_order():
    names = _vostrel.__all__
    present = [n for n in ("extract_text", "extract_text_from_path", "repair_pdf") if n in names]
    assert present == ["extract_text", "extract_text_from_path", "repair_pdf"]
    assert [names.index(n) for n in present] == sorted(names.index(n) for n in present)
    assert len(set(names)) == len(names)
    for n in names:
        assert hasattr(_vostrel, n)


def test_sub_interpreter_import_is_refused():
    import pytest
    interpreters = pytest.importorskip("_xxsubinterpreters")
    sub = interpreters.create()
    try:
        import os
        build = os.path.dirname(_vostrel.__file__)
        code = ("import sys\n"
                "sys.path.insert(0, %r)\n"
                "try:\n"
                "    import _vostrel\n"
                "    raise SystemExit('imported')\n"
                "except ImportError as e:\n"
                "    assert 'sub' in str(e).lower(), str(e)\n") % build
        interpreters.run_string(sub, code)
    finally:
        interpreters.destroy(sub)
