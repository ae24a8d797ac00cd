/*
 * Completes asyncio futures from threads that do not run the event loop. A runtime job enters
 * through complete_on_runtime, which takes the interpreter lock, builds the value or exception and
 * passes it to complete_threadsafe; that queues a small setter on the loop, so the future is set
 * on the loop's own thread. GilRef carries the loop and future until then.
 */
#include "stream/async_bridge.h"

#include <cxxabi.h>

#include "convert/py_text.h"
#include "stream/async_runtime.h"

namespace py = pybind11;

namespace vostrel::py_bind::stream {

namespace {

// setter(future, is_error, value), run on the loop's thread.
py::handle future_setter() {
  // Kept for the life of the process.
  static PyObject* setter = [] {
    py::cpp_function fn([](py::handle future, bool is_error, py::handle value) {
      // Checked here and not when scheduling, because the future can be cancelled while the call
      // waits in the loop; setting a done future raises InvalidStateError.
      if (future.attr("done")().cast<bool>()) return;
      future.attr(is_error ? "set_exception" : "set_result")(value);
    });
    return fn.release().ptr();
  }();
  return setter;
}

}  // namespace

void GilRef::reset() {
  if (ptr_ != nullptr && Py_IsInitialized() && !_Py_IsFinalizing() && PyGILState_Check()) Py_DECREF(ptr_);
  ptr_ = nullptr;
}

LoopFuture new_loop_future() {
  py::object loop = py::module_::import("asyncio").attr("get_running_loop")();
  py::object future = loop.attr("create_future")();
  return LoopFuture{std::move(loop), std::move(future)};
}

void complete_threadsafe(py::handle loop, py::handle future, bool is_error, py::handle value) {
  PyObject* r = PyObject_CallMethod(loop.ptr(), "call_soon_threadsafe", "OOOO", future_setter().ptr(), future.ptr(),
                                    is_error ? Py_True : Py_False, value.ptr());
  if (r == nullptr) {
    PyErr_Clear();  // a closed loop
    return;
  }
  Py_DECREF(r);
}

void complete_on_runtime(AsyncRuntime& runtime, const std::shared_ptr<PendingFuture>& pending,
                         const std::function<py::object(bool&)>& make) {
  runtime.with_gil([&] {
    py::object value;
    bool is_error = true;
    try {
      value = make(is_error);
    } catch (abi::__forced_unwind&) {
      // Forced unwinding, as by pthread_exit, has to run on to the end of the thread: a handler
      // that swallows it aborts the process.
      throw;
    } catch (py::error_already_set& e) {
      // `make` may have cleared the flag before it threw, so it is set again.
      is_error = true;
      value = py::reinterpret_borrow<py::object>(e.value());
    } catch (const std::exception& e) {
      is_error = true;
      value = new_exception(PyExc_RuntimeError, e.what());
    }
    if (value) complete_threadsafe(pending->loop.get(), pending->future.get(), is_error, value);
    value = py::object();
    // Dropped under the lock, since GilRef leaks what is released without it.
    pending->loop.reset();
    pending->future.reset();
  });
}

py::object new_exception(PyObject* type, const std::string& message) {
  PyObject* e = nullptr;
  if (message.empty()) {
    e = PyObject_CallNoArgs(type);
  } else {
    py::str text = convert::utf8_lossy_str(message);
    e = PyObject_CallOneArg(type, text.ptr());
  }
  if (e == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(e);
}

void raise_spawn_failure() {
  PyErr_SetString(PyExc_RuntimeError, "failed to spawn thread");
  throw py::error_already_set();
}

}  // namespace vostrel::py_bind::stream
