"""Whether a call lets other Python threads run while it works.

A ticker thread counts while the call runs. The switch interval is made so
long that the ticker cannot run at all during the call unless the call
releases the interpreter lock."""
import sys
import threading
import time


def ticks_during(call, pause=0.001):
    """(the call's result, the ticks counted while it ran)."""
    ticks = []
    done = threading.Event()

    def ticker():
        while not done.is_set():
            ticks.append(1)
            time.sleep(pause)

    t = threading.Thread(target=ticker)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1.0)
    try:
        t.start()
        time.sleep(0.01)
        before = len(ticks)
        result = call()
        during = len(ticks) - before
    finally:
        done.set()
        t.join()
        sys.setswitchinterval(old)
    return result, during
