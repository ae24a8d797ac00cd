"""Paths given to the module: any file name the system can hold, refusals
before the file system is touched, and files that are not regular."""
import os
import subprocess
import sys

import pytest

import _vostrel
import pdfgen

DOC = pdfgen.simple_page(b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET")


class PathLike:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def assert_names_no_file(path):
    """repair_pdf finds no file under `path`, given as a str or a path object."""
    for value in (path, PathLike(path)):
        with pytest.raises(TypeError, match="^expected bytes-like object, file-like object, or path-like$"):
            _vostrel.repair_pdf(value)


def test_file_names_that_are_not_utf8(tmp_path):
    # Python names such a file with a lone surrogate, as os.fsdecode gives.
    raw = os.path.join(os.fsencode(tmp_path), b"caf\xe9.pdf")
    with open(raw, "wb") as f:
        f.write(DOC)
    name = os.fsdecode(raw)
    assert "\udce9" in name
    assert "Hello" in _vostrel.extract_text_from_path(name)
    assert _vostrel.repair_pdf(name) == _vostrel.repair_pdf(DOC)
    assert _vostrel.repair_pdf(PathLike(name)) == _vostrel.repair_pdf(DOC)


@pytest.mark.parametrize("path", ["\udcff", "a\udcffb.pdf"])
def test_unmatched_surrogates_name_missing_files(path):
    with pytest.raises(ValueError) as e:
        _vostrel.extract_text_from_path(path)
    assert str(e.value) == "Failed to open PDF: " + os.strerror(2) + " (os error 2)"
    assert_names_no_file(path)


def test_a_nul_character_is_refused_before_the_file_is_looked_up(tmp_path):
    path = tmp_path / "sample.pdf"
    path.write_bytes(DOC)
    cut = str(path) + "\x00.txt"  # the system would stop reading at the NUL
    with pytest.raises(ValueError, match="^embedded null byte$"):
        _vostrel.extract_text_from_path(cut)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        open(cut, "rb")  # as the interpreter's own open() does
    assert_names_no_file(cut)


def test_files_that_are_not_regular(tmp_path):
    fifo = tmp_path / "pipe.pdf"
    os.mkfifo(fifo)
    cases = [
        (str(tmp_path), "Failed to open PDF: " + os.strerror(21) + " (os error 21)"),
        (str(fifo), "Failed to open PDF: " + os.strerror(19) + " (os error 19)"),
        ("/dev/null", "Failed to open PDF: " + os.strerror(19) + " (os error 19)"),
    ]
    # A FIFO without a writer must not block the call (nor, with the
    # interpreter lock held, the whole process): run it where it can time out.
    code = (
        "import sys, _vostrel\n"
        "for path in sys.argv[1:]:\n"
        "    try:\n"
        "        _vostrel.extract_text_from_path(path)\n"
        "    except ValueError as e:\n"
        "        print(e)\n"
        "    try:\n"
        "        _vostrel.repair_pdf(path)\n"
        "    except TypeError as e:\n"
        "        print(e)\n")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(_vostrel.__file__))
    r = subprocess.run([sys.executable, "-c", code] + [p for p, _ in cases], env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    expected = []
    for _, message in cases:
        expected += [message, "expected bytes-like object, file-like object, or path-like"]
    assert r.stdout.splitlines() == expected
