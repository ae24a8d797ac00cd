"""Interpreter exit while the module works: a daemon thread inside a
whole-document call, or a stream dropped with its document while its pages
are computed, never aborts the exit. Each case runs 20 times, each in a
process of its own."""
import concurrent.futures

import pytest

import tabledocs

RUNS = 20

# Small documents: the calls run in a loop, or the streams compute ahead,
# when the process exits.
PROLOGUE = r"""if True:
    import asyncio, threading, time, _vostrel, tabledocs
    data = tabledocs.pages_pdf([tabledocs.heavy_grid(12)] * 6)
    geoms = [tabledocs.GEOMETRY] * 6
    pages = tabledocs.pages_pdf([tabledocs.heavy_grid(12)] * 300)
"""

IN_A_DAEMON_THREAD = PROLOGUE + r"""
    doc = _vostrel.PDFDocument(data)
    started = threading.Event()
    def work():
        started.set()
        while True:
            CALL
    threading.Thread(target=work, daemon=True).start()
    started.wait()
    time.sleep(0.02)
"""

CALLS = {
    "extract_text": "_vostrel.extract_text(data)",
    "extract_pages": "_vostrel.extract_pages(data)",
    "process_pages": "_vostrel.process_pages(doc)",
    "extract_tables_from_document": "_vostrel.extract_tables_from_document(doc, geoms)",
    "stream read in the thread": "list(_vostrel.extract_tables_stream_from_document(doc, geoms))",
}

# Streams left to the interpreter's finalisation, holding the last reference
# to a document that shares the caller's bytes.
DROPPED = {
    "table stream": PROLOGUE + r"""
    s = _vostrel.extract_tables_stream_from_document(_vostrel.PDFDocument(pages), [tabledocs.GEOMETRY] * 300)
    next(s)
""",
    "table stream deleted at exit": PROLOGUE + r"""
    s = _vostrel.extract_tables_stream_from_document(_vostrel.PDFDocument(pages), [tabledocs.GEOMETRY] * 300)
    next(s)
    import atexit
    atexit.register(lambda: globals().pop("s"))
""",
    "async page stream": PROLOGUE + r"""
    async def main():
        s = _vostrel.extract_pages_async_from_document(_vostrel.PDFDocument(pages))
        await s.__anext__()
        return s
    kept = asyncio.run(main())
""",
}

SCRIPTS = dict({"daemon thread in " + k: IN_A_DAEMON_THREAD.replace("CALL", v) for k, v in CALLS.items()},
               **{"dropped " + k: v for k, v in DROPPED.items()})


def run_many(code):
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return list(pool.map(lambda _: tabledocs.run_python(code, timeout=60), range(RUNS)))


@pytest.mark.parametrize("case", sorted(SCRIPTS))
def test_exit_while_the_module_works(case):
    for rc, out, err in run_many(SCRIPTS[case]):
        assert (rc, out) == (0, ""), err
        assert "terminate" not in err and "Fatal" not in err, err
