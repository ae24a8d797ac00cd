#include "stream/async_runtime.h"

#include <pybind11/pybind11.h>

#include <cxxabi.h>

#include <system_error>
#include <thread>
#include <utility>

#include "stream/async_bridge.h"

namespace py = pybind11;

namespace vostrel::py_bind::stream {

AsyncRuntime& AsyncRuntime::instance() {
  // Guarded by the interpreter lock, which start() never gives up. Leaked on
  // purpose: detached threads use the runtime until the process ends.
  static AsyncRuntime* runtime = nullptr;
  if (runtime == nullptr) {
    auto* r = new AsyncRuntime();
    r->start();
    runtime = r;
  }
  return *runtime;
}

void AsyncRuntime::start() {
  size_t started = 0;
  for (size_t i = 0; i < kThreads; ++i) {
    try {
      std::thread([this] { run_thread(); }).detach();
      ++started;
    } catch (const std::system_error&) {
      break;
    }
  }
  if (started == 0) raise_spawn_failure();
  py::cpp_function hook([this] { stop(); });
  py::module_::import("atexit").attr("register")(hook);
}

void AsyncRuntime::run_thread() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      // A job reports its own failures; nothing may end the thread.
    }
  }
}

void AsyncRuntime::post(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  // Dropped outside the lock: whatever the job held goes here.
  job = nullptr;
}

bool AsyncRuntime::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

bool AsyncRuntime::with_gil(const std::function<void()>& fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || !Py_IsInitialized() || _Py_IsFinalizing()) return false;
    ++in_python_;
  }
  const PyGILState_STATE state = PyGILState_Ensure();
  // The hook may have run while this thread waited for the lock.
  const bool run = !stopped();
  if (run) fn();
  PyGILState_Release(state);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --in_python_;
  }
  idle_.notify_all();
  return run;
}

void AsyncRuntime::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  // Destroyed here, with the interpreter lock held, outside the runtime lock.
  dropped.clear();
  // Lets the threads that are in Python, or waiting to enter it, leave
  // before finalisation starts; bounded, so that exit never hangs.
  py::gil_scoped_release release;
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait_for(lock, kStopWait, [this] { return in_python_ == 0; });
}

}  // namespace vostrel::py_bind::stream
