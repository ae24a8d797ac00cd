"""Whole-document calls under signals and files that change under them: Ctrl-C
stops a long extraction promptly with no thread left behind, and a file cut
short while it is read gives an error instead of killing the process."""
import os
import signal
import subprocess
import sys
import zlib

import pytest

import _vostrel
import pdfgen

HERE = os.path.dirname(os.path.abspath(__file__))


def busy_pdf(pages, repeats, shared):
    """Pages that keep the interpreter busy (a path built and dropped,
    `repeats` times) without drawing anything; with `shared`, every page names
    the first page's content stream."""
    b = pdfgen.PdfBuilder()
    kids = " ".join("%d 0 R" % (10 + 2 * i) for i in range(pages))
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.set(2, "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (kids, pages))
    for i in range(pages):
        content = 0 if shared else i
        b.set(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>" % (11 + 2 * content))
        if content == i:
            data = zlib.compress((("%d 0 m 1 1 l n\n" % i) * repeats).encode(), 9)
            b.set(11 + 2 * i, pdfgen.stream("/Filter /FlateDecode", data))
    return b.build()


def child(code, path):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(_vostrel.__file__), HERE]))
    return subprocess.Popen([sys.executable, "-c", code, path], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


INTERRUPTED = r"""
import os, signal, sys, time, _vostrel
# A child of a background job starts with SIGINT ignored, and Python then
# leaves it ignored: put Ctrl-C back as an interactive run has it.
signal.signal(signal.SIGINT, signal.default_int_handler)
def threads(): return len(os.listdir("/proc/self/task"))
def settled(before):
    # A joined thread can stay listed for a moment while the kernel reaps it
    # (seen on a loaded machine); one still working stays far longer.
    for _ in range(50):
        if threads() <= before:
            break
        time.sleep(0.01)
    return threads()
path = sys.argv[1]
before = threads()
call = {CALL}
print("ready", flush=True)
start = time.monotonic()
try:
    call()
    print("finished")
except KeyboardInterrupt:
    elapsed = time.monotonic() - start
    print("interrupted %.3f %d %d" % (elapsed, before, settled(before)))
"""

CALLS = {
    "extract_text_from_path": "lambda: _vostrel.extract_text_from_path(path)",
    "extract_text": "lambda: _vostrel.extract_text(open(path, 'rb').read())",
    "extract_pages_from_path": "lambda: _vostrel.extract_pages_from_path(path)",
    "process_pages": "(lambda doc: lambda: _vostrel.process_pages(doc))"
                     "(_vostrel.PDFDocument(open(path, 'rb').read()))",
}


@pytest.mark.parametrize("call", sorted(CALLS))
def test_ctrl_c_stops_a_long_extraction(tmp_path, call):
    # About a minute of interpreter work on one core: several seconds even
    # with eight workers, so the signal comes well before the end.
    path = tmp_path / "busy.pdf"
    path.write_bytes(busy_pdf(512, 1000000, shared=True))
    p = child(INTERRUPTED.replace("{CALL}", CALLS[call]), str(path))
    try:
        assert p.stdout.readline().strip() == "ready"
        # One second into the call (measured by the child from its own start).
        import time
        time.sleep(1.0)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=60)
    finally:
        p.kill()
    words = out.split()
    assert words[:1] == ["interrupted"], (out, err)
    elapsed, before, after = float(words[1]), int(words[2]), int(words[3])
    assert elapsed < 1.0 + 2.0
    # Every worker was joined before the exception came up.
    assert after == before


# The whole-document calls on one page of 200,000 scattered characters, where
# most of the time goes to laying the page out rather than to interpreting it.
LAYOUT_CALLS = {
    "extract_text": "lambda: _vostrel.extract_text(open(path, 'rb').read())",
    "extract_pages": "lambda: _vostrel.extract_pages(open(path, 'rb').read())",
    "extract_pages_with_images": "lambda: _vostrel.extract_pages_with_images("
                                 "open(path, 'rb').read(), path + '.images')",
    "process_pages": CALLS["process_pages"],
}


@pytest.fixture(scope="module")
def scattered_path(tmp_path_factory):
    path = tmp_path_factory.mktemp("scattered") / "scattered.pdf"
    path.write_bytes(pdfgen.scattered_chars(200000))
    return path


@pytest.mark.parametrize("call", sorted(LAYOUT_CALLS))
@pytest.mark.parametrize("delay", [0.3, 1.0])
def test_ctrl_c_stops_a_page_being_laid_out(scattered_path, call, delay):
    # Early (interpreting the page) and later (laying it out); the latency of
    # each stage is measured by bench/interrupt_latency.py.
    p = child(INTERRUPTED.replace("{CALL}", LAYOUT_CALLS[call]), str(scattered_path))
    try:
        assert p.stdout.readline().strip() == "ready"
        import time
        time.sleep(delay)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=60)
    finally:
        p.kill()
    words = out.split()
    assert words[:1] == ["interrupted"], (out, err)
    assert int(words[3]) == int(words[2])


TRUNCATED = r"""
import faulthandler, os, sys, threading, time, _vostrel
path = sys.argv[1]
# A crash reporter installed over the guard's handler (one read of the file
# installed it) must not take the fault over.
_vostrel.extract_text_from_path(path, maxpages=1)
faulthandler.enable()
size = os.path.getsize(path)
def cut():
    time.sleep(0.3)
    os.truncate(path, size // 10)
threading.Thread(target=cut).start()
try:
    _vostrel.extract_text_from_path(path)
    print("no error")
except ValueError as e:
    print("error:", e)
"""


def test_file_truncated_while_read_is_an_error(tmp_path):
    # Every page has its own content stream, read when its page comes up:
    # most of them after the cut.
    path = tmp_path / "shrinking.pdf"
    path.write_bytes(busy_pdf(160, 200000, shared=False))
    p = child(TRUNCATED, str(path))
    out, err = p.communicate(timeout=120)
    assert p.returncode == 0, (p.returncode, err)
    assert out.strip() == "error: Failed to extract text: decode error: file truncated while being read", err


FOREIGN_SIGBUS = r"""
import faulthandler, os, signal, sys, _vostrel
path = sys.argv[1]
_vostrel.extract_text_from_path(path)
# The crash reporter now sits over the guard's handler, and the next read puts
# the guard first again with the reporter behind it.
faulthandler.enable()
_vostrel.extract_text_from_path(path)
print("raising", flush=True)
os.kill(os.getpid(), signal.SIGBUS)
print("survived")
"""


def test_a_bus_error_not_from_a_file_still_ends_the_process(tmp_path):
    # The reporter, handed the signal, puts us back and raises it again: that
    # must end in the default action, not bounce between the two handlers.
    path = tmp_path / "small.pdf"
    path.write_bytes(busy_pdf(1, 10, shared=False))
    p = child(FOREIGN_SIGBUS, str(path))
    try:
        out, err = p.communicate(timeout=30)
    finally:
        p.kill()
    assert out.strip() == "raising"
    assert p.returncode == -signal.SIGBUS
    assert err.count("Bus error") == 1, err
