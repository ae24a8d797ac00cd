import gc
import os
import threading

import pytest

import _vostrel
import tabledocs
import ticker
from tabledocs import GEOMETRY, RULED, RULED_TABLES, TEXT_ONLY


def stream(doc, geometries, **kwargs):
    return _vostrel.extract_tables_stream_from_document(doc, geometries, **kwargs)


@pytest.fixture(scope="module")
def doc():
    return _vostrel.PDFDocument(tabledocs.pages_pdf([RULED, TEXT_ONLY, RULED]))


def test_pages_in_order_then_the_end_for_good(doc):
    s = stream(doc, [GEOMETRY] * 3)
    assert iter(s) is s
    assert [next(s) for _ in range(3)] == [(0, RULED_TABLES), (1, []), (2, RULED_TABLES)]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(s)


@pytest.mark.parametrize("kwargs, pages", [
    (dict(page_numbers=[2]), [2]),
    (dict(page_numbers=(2, 0)), [0, 2]),
    (dict(page_numbers=[]), []),
    (dict(maxpages=2), [0, 1]),
    (dict(page_numbers=[1, 2], maxpages=1, caching=False), [1]),
    (dict(laparams=_vostrel.LAParams(boxes_flow=None)), [0, 1, 2]),
])
def test_selected_pages_still_need_every_geometry(doc, kwargs, pages):
    assert [i for i, _ in stream(doc, [GEOMETRY] * 3, **kwargs)] == pages
    with pytest.raises(ValueError) as e:
        stream(doc, [GEOMETRY] * 2, **kwargs)
    assert str(e.value) == "Failed to extract tables: decode error: geometry count mismatch: expected 3, got 2"


def test_start_errors(doc):
    with pytest.raises(ValueError, match="^Failed to extract tables: decode error: geometry count mismatch"):
        stream(doc, [])
    with pytest.raises(ValueError, match="^geometries must be a list/tuple$"):
        stream(doc, None)
    # Settings, then geometries, then layout parameters.
    bad_laparams = _vostrel.LAParams(boxes_flow=2.0)
    with pytest.raises(ValueError, match="^table_settings must be a dict when provided$"):
        stream(doc, None, table_settings=1, laparams=bad_laparams)
    with pytest.raises(ValueError, match="^geometries must be"):
        stream(doc, None, laparams=bad_laparams)
    with pytest.raises(ValueError, match="^boxes_flow should be None, or a number between -1 and \\+1$"):
        stream(doc, [GEOMETRY] * 3, laparams=bad_laparams)


@pytest.mark.parametrize("kwargs, exc, prefix", [
    (dict(page_numbers="01"), TypeError, "argument 'page_numbers': "),
    (dict(page_numbers=[-1]), OverflowError, None),
    (dict(maxpages=-1), OverflowError, None),
    (dict(maxpages=1.0), TypeError, "argument 'maxpages': "),
    (dict(caching=1), TypeError, "argument 'caching': "),
    (dict(laparams=object()), TypeError, "argument 'laparams': "),
])
def test_argument_errors(doc, kwargs, exc, prefix):
    with pytest.raises(exc) as e:
        stream(doc, [GEOMETRY] * 3, **kwargs)
    if prefix:
        assert str(e.value).startswith(prefix)


def test_document_argument_and_class():
    with pytest.raises(TypeError, match="^argument 'doc': 'NoneType' object cannot be converted to 'PDFDocument'"):
        stream(None, [])
    with pytest.raises(TypeError):
        _vostrel.PyTableStream()
    half = _vostrel.PyTableStream.__new__(_vostrel.PyTableStream)
    for call in (next, iter):
        with pytest.raises(TypeError):
            call(half)
    assert _vostrel.PyTableStream.__doc__ == ""
    with pytest.raises(AttributeError):
        stream(_vostrel.PDFDocument(tabledocs.text_pages(1)), [GEOMETRY]).x = 1


def test_a_failing_page_is_raised_once_after_the_pages_before_it():
    doc = _vostrel.PDFDocument(tabledocs.pages_pdf([RULED, RULED, RULED, RULED], broken=[2]))
    s = stream(doc, [GEOMETRY] * 4)
    assert next(s) == (0, RULED_TABLES)
    assert next(s) == (1, RULED_TABLES)
    with pytest.raises(ValueError) as e:
        next(s)
    assert str(e.value) == "Failed to extract tables: PDF syntax error: MediaBox missing"
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(s)


HEAVY_PAGES = 40


@pytest.fixture(scope="module")
def heavy_doc():
    return _vostrel.PDFDocument(tabledocs.pages_pdf([tabledocs.heavy_grid()] * HEAVY_PAGES))


def test_other_threads_run_while_next_waits(heavy_doc):
    (index, tables), during = ticker.ticks_during(lambda: next(stream(heavy_doc, [GEOMETRY] * HEAVY_PAGES)))
    assert index == 0 and len(tables[0]) == 100
    assert during > 0


def test_a_second_thread_is_refused_while_one_waits(heavy_doc):
    # Two threads call __next__ together; while one waits for a page, the
    # other is refused at once. Retried in case one of them ran alone.
    s = stream(heavy_doc, [GEOMETRY] * HEAVY_PAGES)
    for _ in range(15):
        barrier = threading.Barrier(2)
        outcomes = []

        def take():
            barrier.wait()
            try:
                outcomes.append(next(s)[0])
            except RuntimeError as e:
                outcomes.append(str(e))

        threads = [threading.Thread(target=take) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        assert all(isinstance(o, int) or o == "Already borrowed" for o in outcomes)
        if "Already borrowed" in outcomes:
            assert sum(isinstance(o, int) for o in outcomes) == 1
            break
    else:
        pytest.fail("the two calls never overlapped")


def test_iter_is_refused_while_next_waits(heavy_doc):
    s = stream(heavy_doc, [GEOMETRY] * HEAVY_PAGES)
    results = []
    t = threading.Thread(target=lambda: results.append(next(s)[0]))
    t.start()
    seen = set()
    while t.is_alive():
        try:
            iter(s)
        except RuntimeError as e:
            seen.add(str(e))
    t.join()
    assert results == [0]
    assert seen <= {"Already mutably borrowed"}
    assert iter(s) is s


def test_dropping_a_half_read_stream_stops_its_threads():
    # In a process of its own, where no other test's threads are ending.
    code = """if True:
        import gc, _vostrel, tabledocs
        doc = _vostrel.PDFDocument(tabledocs.pages_pdf([tabledocs.heavy_grid()] * %d))
        before = tabledocs.native_threads()
        s = _vostrel.extract_tables_stream_from_document(doc, [tabledocs.GEOMETRY] * %d)
        assert next(s)[0] == 0
        assert tabledocs.native_threads() > before
        del s
        gc.collect()
        print(tabledocs.threads_fall_to(before))
    """ % (HEAVY_PAGES, HEAVY_PAGES)
    rc, out, err = tabledocs.run_python(code)
    assert (rc, out, err) == (0, "True\n", "")


def test_many_open_streams_share_a_bounded_set_of_threads():
    # 100 streams open at once on one document compute their pages on the
    # process's one set of stream threads (at most one per processor), and
    # each still gives every page in order.
    code = """if True:
        import os, _vostrel, tabledocs
        doc = _vostrel.PDFDocument(tabledocs.pages_pdf([tabledocs.heavy_grid(12)] * 20))
        before = tabledocs.native_threads()
        streams = [_vostrel.extract_tables_stream_from_document(doc, [tabledocs.GEOMETRY] * 20) for _ in range(100)]
        first = [next(s) for s in streams]
        added = tabledocs.native_threads() - before
        rest = [list(s) for s in streams]
        print(added <= len(os.sched_getaffinity(0)), first == [first[0]] * 100 and first[0][0] == 0,
              rest == [rest[0]] * 100 and [i for i, _ in rest[0]] == list(range(1, 20)))
    """
    rc, out, err = tabledocs.run_python(code)
    assert (rc, out, err) == (0, "True True True\n", "")


EXPECTED = tabledocs.expected_fixture_tables()


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_fixture_cells_through_the_stream(name):
    with open(os.path.join(tabledocs.FIXTURES, name), "rb") as f:
        doc = _vostrel.PDFDocument(f.read())
    geometries = [(tuple(m), tuple(m), 0.0, False) for m in doc.page_mediaboxes()]
    (i0, t0), (i1, t1) = stream(doc, geometries)
    assert (i0, i1) == (0, 1)
    assert tabledocs.one_line(t0) == EXPECTED[name]
    assert t1 == []
