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
