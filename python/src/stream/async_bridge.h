// The bridge between the runtime and asyncio: awaitables are futures of the
// event loop running in the calling thread; runtime threads complete them
// through the loop's call_soon_threadsafe, with a setter that leaves a future
// alone once it is done or cancelled.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <string>

namespace vostrel::py_bind::stream {

class AsyncRuntime;

// A strong reference that may be held by threads that never take the
// interpreter lock. It is dropped only by a thread holding the lock of a live
// interpreter; anywhere else (a C++ thread, or at shut-down) it is leaked.
class GilRef {
 public:
  GilRef() = default;
  explicit GilRef(pybind11::object obj) : ptr_(obj.release().ptr()) {}
  GilRef(GilRef&& o) noexcept : ptr_(o.ptr_) { o.ptr_ = nullptr; }
  GilRef& operator=(GilRef&& o) noexcept {
    if (this != &o) {
      reset();
      ptr_ = o.ptr_;
      o.ptr_ = nullptr;
    }
    return *this;
  }
  GilRef(const GilRef&) = delete;
  GilRef& operator=(const GilRef&) = delete;
  ~GilRef() { reset(); }

  pybind11::handle get() const { return ptr_; }
  void reset();

 private:
  PyObject* ptr_ = nullptr;
};

// A new future of the running event loop of this thread, and that loop.
// RuntimeError (asyncio's) when no loop is running.
struct LoopFuture {
  pybind11::object loop;
  pybind11::object future;
};
LoopFuture new_loop_future();

// A future waiting for its outcome, held by runtime jobs.
struct PendingFuture {
  explicit PendingFuture(LoopFuture lf) : loop(std::move(lf.loop)), future(std::move(lf.future)) {}
  GilRef loop;
  GilRef future;
};

// Schedules, on `loop`, the setting of `future`'s result (or exception, when
// `is_error`) to `value`, unless the future is done or cancelled by then.
// Called with the interpreter lock held from any thread; a closed loop drops
// the value.
void complete_threadsafe(pybind11::handle loop, pybind11::handle future, bool is_error, pybind11::handle value);

// On a runtime thread: with the interpreter lock, makes the outcome with
// `make` (which clears is_error for a result; an exception it raises becomes
// the outcome, an error), hands it to the future's loop and drops the future
// and loop references. Does nothing once the runtime has stopped.
void complete_on_runtime(AsyncRuntime& runtime, const std::shared_ptr<PendingFuture>& pending,
                         const std::function<pybind11::object(bool& is_error)>& make);

// A new exception instance of `type` with `message` (UTF-8, read leniently;
// none when empty).
pybind11::object new_exception(PyObject* type, const std::string& message);

// RuntimeError "failed to spawn thread".
[[noreturn]] void raise_spawn_failure();

}  // namespace vostrel::py_bind::stream
