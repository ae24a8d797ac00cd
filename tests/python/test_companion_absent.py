import os
import subprocess
import sys

import _vostrel

COMPANION_MODULES = ["quorvale", "quorvale.psparser", "quorvale.pdftypes", "quorvale.psexceptions"]

USE_WITHOUT_COMPANION = """
lit = _vostrel.LIT("Type")
assert lit is _vostrel.LIT(b"Type") and _vostrel.KWD(b"<<") is _vostrel.KEYWORD_DICT_BEGIN

class Named:
    name = "x"

s = _vostrel.PDFStream({"Type": lit, "N": Named(), "L": [1, 2.5, None]}, b"abc")
assert s.get_data() == b"abc" and repr(s) == "PDFStream(3 bytes)"
"""


def run_python(code):
    env = dict(os.environ)
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    build = os.path.dirname(_vostrel.__file__)
    # The stand-in is importable: only the test decides whether it is blocked.
    env["PYTHONPATH"] = os.pathsep.join([build, os.path.join(root, "python")])
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


def test_module_works_with_the_companion_blocked(monkeypatch):
    for name in COMPANION_MODULES:
        monkeypatch.setitem(sys.modules, name, None)
    exec(USE_WITHOUT_COMPANION, {"_vostrel": _vostrel})


def test_fresh_interpreter_loads_with_the_companion_blocked():
    code = "import sys\nsys.modules['quorvale'] = None\nimport _vostrel\n" + USE_WITHOUT_COMPANION
    r = run_python(code)
    assert r.returncode == 0, r.stderr


def test_the_companion_is_not_imported_when_the_module_loads():
    code = ("import sys\nimport _vostrel\n" + USE_WITHOUT_COMPANION +
            "assert not any(n.startswith('quorvale') for n in sys.modules), sorted(sys.modules)\n")
    r = run_python(code)
    assert r.returncode == 0, r.stderr
