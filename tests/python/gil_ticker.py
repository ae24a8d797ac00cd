"""Whether a call releases the interpreter lock, seen from another thread."""
import sys
import threading
import time


def ticks_during(call):
    """How often another Python thread ran while `call` ran: 0 when `call`
    keeps the interpreter lock throughout. The long switch interval keeps the
    lock from being handed over except where a thread gives it up (the ticker
    at every step, `call` only if it releases it)."""
    count = [0]
    stop = threading.Event()
    running = threading.Event()

    def tick():
        running.set()
        while not stop.is_set():
            count[0] += 1
            time.sleep(0)

    t = threading.Thread(target=tick)
    t.start()
    running.wait()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(60)
    try:
        before = count[0]
        call()
        return count[0] - before
    finally:
        sys.setswitchinterval(interval)
        stop.set()
        t.join()
