import asyncio
import os
import subprocess

import pytest

import _vostrel
import tabledocs


def run(coro):
    return asyncio.run(coro)


async def page_ids(stream):
    return [p.pageid async for p in stream]


DOC5 = tabledocs.text_pages(5)


def test_runtime_probe():
    async def main():
        return await _vostrel.async_runtime_poc()
    assert run(main()) == 42
    with pytest.raises(RuntimeError):
        _vostrel.async_runtime_poc()


@pytest.mark.parametrize("kwargs, pages", [
    (dict(), [1, 2, 3, 4, 5]),
    (dict(maxpages=2), [1, 2]),
    (dict(page_numbers=[4, 0]), [1, 5]),
    (dict(page_numbers=[]), []),
    (dict(page_numbers=(1, 3), maxpages=1, caching=False), [2]),
    (dict(laparams=_vostrel.LAParams(boxes_flow=None)), [1, 2, 3, 4, 5]),
])
def test_pages_come_in_page_order(kwargs, pages):
    assert run(page_ids(_vostrel.extract_pages_async(DOC5, **kwargs))) == pages
    doc = _vostrel.PDFDocument(DOC5)
    assert run(page_ids(_vostrel.extract_pages_async_from_document(doc, **kwargs))) == pages


def test_the_end_is_final():
    async def main():
        s = _vostrel.extract_pages_async(tabledocs.text_pages(3))
        assert s.__aiter__() is s
        pages = [await s.__anext__() for _ in range(3)]
        for _ in range(3):
            with pytest.raises(StopAsyncIteration):
                await s.__anext__()
        return [type(p).__name__ for p in pages]
    assert run(main()) == ["LTPage"] * 3


def test_pages_hold_their_layout():
    async def main():
        return [p async for p in _vostrel.extract_pages_async(tabledocs.text_pages(2))]
    pages = run(main())
    assert [p.bbox for p in pages] == [(0.0, 0.0, 612.0, 792.0)] * 2
    texts = [[item.get_text() for item in p if hasattr(item, "get_text")] for p in pages]
    assert texts == [["Page 0\n"], ["Page 1\n"]]


def test_start_errors_are_raised_by_the_call():
    for data in (b"hello, world", b"%PDF-1", b"  %PDF-1.7\n" + DOC5):
        with pytest.raises(ValueError) as e:
            _vostrel.extract_pages_async(data)
        assert str(e.value) == "Failed to extract pages: PDF syntax error: Invalid PDF header"
    with pytest.raises(ValueError, match="^Failed to extract pages: "):
        _vostrel.extract_pages_async(b"%PDF-1.7\n" + b"x" * 100)
    with pytest.raises(TypeError, match="^data must be a bytes-like object$"):
        _vostrel.extract_pages_async("%PDF-1.7")
    with pytest.raises(ValueError, match="^boxes_flow should be None, or a number between -1 and \\+1$"):
        _vostrel.extract_pages_async(b"not even a header", laparams=_vostrel.LAParams(boxes_flow=1.5))
    for kwargs, exc, prefix in [(dict(password=b""), TypeError, "argument 'password': "),
                                (dict(page_numbers="0"), TypeError, "argument 'page_numbers': "),
                                (dict(maxpages=-1), OverflowError, ""),
                                (dict(caching=0), TypeError, "argument 'caching': "),
                                (dict(laparams=1), TypeError, "argument 'laparams': ")]:
        with pytest.raises(exc) as e:
            _vostrel.extract_pages_async(DOC5, **kwargs)
        assert str(e.value).startswith(prefix)
    with pytest.raises(TypeError, match="^argument 'doc': "):
        _vostrel.extract_pages_async_from_document(DOC5)


def test_an_opened_document_is_not_read_again():
    # The bytes given at opening may start with junk; only the byte road checks.
    doc = _vostrel.PDFDocument(b"junk" + tabledocs.text_pages(2))
    assert run(page_ids(_vostrel.extract_pages_async_from_document(doc))) == [1, 2]


def test_a_failing_page_is_raised_once_then_the_stream_ends():
    data = tabledocs.text_pages(4, broken=[2])

    async def main(stream):
        ids = [(await stream.__anext__()).pageid for _ in range(2)]
        with pytest.raises(ValueError) as e:
            await stream.__anext__()
        for _ in range(2):
            with pytest.raises(StopAsyncIteration):
                await stream.__anext__()
        return ids, str(e.value)

    expected = ([1, 2], "Failed to extract pages: PDF syntax error: MediaBox missing")
    assert run(main(_vostrel.extract_pages_async(data))) == expected
    doc = _vostrel.PDFDocument(data)
    assert run(main(_vostrel.extract_pages_async_from_document(doc))) == expected


def test_aclose_ends_the_stream():
    async def main():
        s = _vostrel.extract_pages_async(DOC5)
        first = (await s.__anext__()).pageid
        closing = s.aclose()
        assert await closing is None
        assert await s.aclose() is None
        rest = [p async for p in s]
        return first, rest
    assert run(main()) == (1, [])
    s = _vostrel.extract_pages_async(DOC5)
    with pytest.raises(RuntimeError):
        s.aclose()
    with pytest.raises(RuntimeError):
        s.__anext__()


def test_streams_run_side_by_side():
    async def main():
        a = _vostrel.extract_pages_async(DOC5)
        b = _vostrel.extract_pages_async(DOC5, page_numbers=[3, 1])
        return await asyncio.gather(page_ids(a), page_ids(b), page_ids(_vostrel.extract_pages_async(DOC5)))
    assert run(main()) == [[1, 2, 3, 4, 5], [2, 4], [1, 2, 3, 4, 5]]


def test_pending_awaitables_are_served_in_call_order():
    async def main():
        s = _vostrel.extract_pages_async(DOC5)
        pending = [s.__anext__() for _ in range(7)]
        results = await asyncio.gather(*pending, return_exceptions=True)
        return [r.pageid if hasattr(r, "pageid") else type(r).__name__ for r in results]
    assert run(main()) == [1, 2, 3, 4, 5, "StopAsyncIteration", "StopAsyncIteration"]


HEAVY = tabledocs.pages_pdf([tabledocs.heavy_grid()] * 6)


def test_a_cancelled_wait_takes_no_page():
    async def main():
        s = _vostrel.extract_pages_async(HEAVY)
        waiting = asyncio.ensure_future(s.__anext__())
        await asyncio.sleep(0)
        waiting.cancel()
        with pytest.raises(asyncio.CancelledError):
            await waiting
        return await page_ids(s)
    # The first page took a while to lay out: the cancelled wait gave up
    # before it arrived, so the next wait receives it.
    assert run(main()) == [1, 2, 3, 4, 5, 6]


def test_half_made_stream_objects_are_refused():
    async def main():
        s = _vostrel.extract_pages_async(DOC5)
        cls = type(s)
        assert (cls.__name__, cls.__doc__, hasattr(s, "__dict__")) == ("AsyncPageStream", "", False)
        half = cls.__new__(cls)
        for call in (half.__anext__, half.aclose, half.__aiter__):
            with pytest.raises(TypeError):
                call()
        await s.aclose()
    run(main())


# ---- threads and process exit, each in a process of its own ----

THREADS_SCRIPT = """if True:
    import asyncio, gc, _vostrel, tabledocs
    data = tabledocs.pages_pdf([tabledocs.heavy_grid()] * 40)

    async def main():
        await _vostrel.async_runtime_poc()
        level = tabledocs.native_threads()
        s = _vostrel.extract_pages_async(data)
        await s.__anext__()
        assert tabledocs.native_threads() > level
        %s
        gc.collect()
        return tabledocs.threads_fall_to(level)

    print(asyncio.run(main()))
"""

ENDINGS = {
    "aclose": "await s.aclose()",
    "cancelled await": """waiting = asyncio.ensure_future(s.__anext__())
        await asyncio.sleep(0)
        waiting.cancel()
        await asyncio.gather(waiting, return_exceptions=True)
        await s.aclose()""",
    "dropped half-read stream": "del s",
}


@pytest.mark.parametrize("ending", sorted(ENDINGS))
def test_threads_end_after_the_stream_stops(ending):
    rc, out, err = tabledocs.run_python(THREADS_SCRIPT % ENDINGS[ending])
    assert (rc, out, err) == (0, "True\n", "")


def test_a_process_exiting_mid_stream_exits_cleanly():
    code = """if True:
        import asyncio, _vostrel, tabledocs
        data = tabledocs.pages_pdf([tabledocs.heavy_grid()] * 60)

        async def main():
            s = _vostrel.extract_pages_async(data)
            t = _vostrel.extract_pages_async(data)
            print((await s.__anext__()).pageid, (await t.__anext__()).pageid)
            pending = asyncio.ensure_future(t.__anext__())
            await asyncio.sleep(0)
            return s, t, pending

        kept = asyncio.run(main())
    """
    rc, out, err = tabledocs.run_python(code, timeout=60)
    assert (rc, out) == (0, "1 1\n")
    assert "Fatal" not in err and "terminate" not in err


# ---- a real file ----

def test_a_cairo_document_gives_every_page_and_its_text(tmp_path):
    source = os.path.join(tabledocs.FIXTURES, "multipage.pdf")
    out = tmp_path / "cairo.pdf"
    subprocess.run(["pdftocairo", "-pdf", source, str(out)], check=True, timeout=60)
    npages = int(subprocess.run(["qpdf", "--show-npages", str(out)], check=True, capture_output=True,
                                text=True, timeout=60).stdout)
    data = out.read_bytes()

    async def main():
        return [p async for p in _vostrel.extract_pages_async(data)]
    pages = run(main())
    assert [p.pageid for p in pages] == list(range(1, npages + 1))
    text = _vostrel.extract_text(data)
    assert text.count("\x0c") == npages and "Golf hotel india" in text
    assert "".join(plain_text(p) + "\x0c" for p in pages) == text


def plain_text(items):
    """The text of items as the text converter writes it: a newline after
    each text box, figures read through."""
    out = []
    for item in items:
        name = type(item).__name__
        if name == "LTFigure":
            out.append(plain_text(item))
        elif name.startswith("LTTextBox"):
            out.append(item.get_text() + "\n")
        elif name.startswith("LTTextLine") or name in ("LTChar", "LTAnno"):
            out.append(item.get_text())
    return "".join(out)
