"""Whole-document calls run their work on helper threads that are kept
between calls: calls from many threads at once each get their own, a process
forked after calls can still make them, and helpers left idle end on their
own. Each case runs in a process of its own, where no other test's threads
come and go."""
import os

import _vostrel
import tabledocs

SAMPLE = os.path.join(tabledocs.FIXTURES, "sample.pdf")


def run(code):
    rc, out, err = tabledocs.run_python("import _vostrel, tabledocs\npath = %r\n%s" % (SAMPLE, code), timeout=60)
    assert rc == 0, err
    return out


def test_a_forked_child_makes_calls_of_its_own():
    # The parent's helpers are threads the child does not have: handing a
    # call to one of them would wait forever.
    out = run("""
import os
data = open(path, "rb").read()
expected = _vostrel.extract_text(data)
pid = os.fork()
if pid == 0:
    ok = _vostrel.extract_text(data) == expected and _vostrel.extract_text(data) == expected
    os._exit(0 if ok else 1)
_, status = os.waitpid(pid, 0)
print(os.waitstatus_to_exitcode(status), _vostrel.extract_text(data) == expected)
""")
    assert out == "0 True\n"


def test_calls_from_many_threads_at_once_each_get_their_result():
    out = run("""
import threading
data = open(path, "rb").read()
expected = _vostrel.extract_text(data)
results = []
def work():
    for _ in range(20):
        results.append(_vostrel.extract_text(data) == expected)
threads = [threading.Thread(target=work) for _ in range(12)]
for t in threads: t.start()
for t in threads: t.join()
print(len(results), all(results))
""")
    assert out == "240 True\n"


def test_idle_helpers_end_on_their_own():
    # Twelve calls at once start twelve helpers; a few are kept for the next
    # calls, and those end too once idle for a while.
    out = run("""
import threading
data = open(path, "rb").read()
level = tabledocs.native_threads()
threads = [threading.Thread(target=_vostrel.extract_text, args=(data,)) for _ in range(12)]
for t in threads: t.start()
for t in threads: t.join()
print(tabledocs.threads_fall_to(level, timeout=20.0))
""")
    assert out == "True\n"
