/*
 * Runs PyWriter over small Python objects and checks that failing writes and flushes come back as
 * a WriteResult with a text, with no Python error left pending. A KeyboardInterrupt is treated
 * differently: the writer holds it and refuses further calls until raise_pending_interrupt throws
 * it. One test calls the writer from a thread that does not hold the interpreter lock.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "bindings/python_env.h"
#include "layout/converters/py_writer.h"

namespace vostrel::test {
namespace {

namespace py = pybind11;
using py_bind::PyWriter;
using py_bind::WriteResult;

// The view borrows the characters of s, so they must outlive it; the string literals passed here
// do.
ByteView bytes_of(std::string_view s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// The code must bind a variable named out.
py::object make(const char* code) {
  py::dict ns = python_namespace();
  py::exec(code, ns);
  return ns["out"];
}

TEST(PyWriter, ErrorsNameTheExceptionAndLeaveNothingPending) {
  struct Case {
    const char* code;
    std::string write_error;  // empty: the write succeeds
    std::string flush_error;
  };
  const Case cases[] = {
      {"import io\nout = io.BytesIO()\nout.close()\n", "ValueError: I/O operation on closed file.",
       "ValueError: I/O operation on closed file."},
      {"out = object()\n", "AttributeError: 'object' object has no attribute 'write'", ""},
      {"class Outer:\n"
       "  class Err(Exception):\n"
       "    def __str__(self): raise RuntimeError('no text')\n"
       "class W:\n"
       "  def write(self, d): raise Outer.Err()\n"
       "  def flush(self): raise Outer.Err()\n"
       "out = W()\n",
       "Outer.Err: <exception str() failed>", "Outer.Err: <exception str() failed>"},
      {"import io\nout = io.StringIO()\n", "TypeError: string argument expected, got 'bytes'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PyWriter w(make(c.code));
    WriteResult wr = w.write_all(bytes_of("x"));
    EXPECT_FALSE(PyErr_Occurred());
    // Success maps to the empty string, so one comparison covers both outcomes.
    EXPECT_EQ(wr.ok() ? std::string() : wr.error_text(), c.write_error);
    WriteResult fr = w.flush();
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(fr.ok() ? std::string() : fr.error_text(), c.flush_error);
    // Ordinary errors were fully reported by the results and must not be kept as interrupts.
    EXPECT_NO_THROW(w.raise_pending_interrupt());
  }
}

TEST(PyWriter, TakesTheInterpreterLockWhenTheThreadLacksIt) {
  py::object out = make("import io\nout = io.BytesIO()\n");
  PyWriter w(out);
  bool ok = false;
  {
    // Without this release the new thread would wait for the lock while join() waits for the
    // thread, and neither could go on.
    py::gil_scoped_release release;
    std::thread t([&] {
      ok = w.write_all(bytes_of("abc")).ok() && w.write_all(ByteView()).ok() && w.flush().ok();
    });
    t.join();
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(py::bytes(out.attr("getvalue")()).cast<std::string>(), "abc");
}

TEST(PyWriter, AnInterruptStopsEveryCallUntilRaised) {
  py::object out = make(
      "class W:\n"
      "  def __init__(self): self.calls = 0\n"
      "  def write(self, d):\n"
      "    self.calls += 1\n"
      "    raise KeyboardInterrupt('stop')\n"
      "  def flush(self): self.calls += 100\n"
      "out = W()\n");
  PyWriter w(out);
  EXPECT_FALSE(w.write_all(bytes_of("a")).ok());
  EXPECT_FALSE(w.write_all(bytes_of("b")).ok());
  EXPECT_FALSE(w.flush().ok());
  EXPECT_FALSE(PyErr_Occurred());
  // Only the first write reached Python: a second would have made this 2, and the flush would have
  // added 100.
  EXPECT_EQ(out.attr("calls").cast<int>(), 1);
  EXPECT_EQ(py_error_of([&] { w.raise_pending_interrupt(); }),
            std::make_pair(std::string("KeyboardInterrupt"), std::string("stop")));
  // Raising the interrupt clears it, so this write calls Python again and is interrupted anew.
  EXPECT_FALSE(w.write_all(bytes_of("c")).ok());
  EXPECT_EQ(out.attr("calls").cast<int>(), 2);
  EXPECT_THROW(w.raise_pending_interrupt(), py::error_already_set);
}

}  // namespace
}  // namespace vostrel::test
