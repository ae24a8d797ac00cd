"""Helpers that several test files share."""
import sys
import threading
import time

# page_numbers/maxpages arguments over a three-page document, and the
# 0-based pages they select.
PAGE_SELECTIONS = [
    (dict(), [0, 1, 2]),
    (dict(page_numbers=[]), []),
    (dict(page_numbers=[5, 0]), [0]),
    (dict(page_numbers=(2, 1)), [1, 2]),
    (dict(maxpages=1), [0]),
    (dict(maxpages=0), [0, 1, 2]),
    (dict(page_numbers=[1, 2], maxpages=1), [1]),
]


def ticks_during(call):
    """How often a thread ticking every millisecond ran while `call` ran. The
    switch interval is long, so the ticker starves unless the call releases
    the interpreter lock."""
    ticks = []
    done = threading.Event()

    def ticker():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0.001)

    t = threading.Thread(target=ticker)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1.0)
    try:
        t.start()
        time.sleep(0.01)
        before = len(ticks)
        call()
        return len(ticks) - before
    finally:
        done.set()
        t.join()
        sys.setswitchinterval(old)


def walk(items):
    """Every item, depth first, children after their container."""
    for item in items:
        yield item
        if hasattr(type(item), "__iter__"):
            yield from walk(item)
