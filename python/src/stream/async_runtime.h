// The module's asynchronous runtime: a few detached threads, started by the
// first call that makes an awaitable, that run jobs handed to them from any
// thread. Jobs that touch Python take the interpreter lock through with_gil.
//
// Shut-down: an atexit hook stops the runtime while the interpreter is still
// whole. Queued jobs are dropped, the threads end, and the hook waits (for a
// bounded time, without the lock) for the threads still inside with_gil; from
// then on with_gil refuses to take the lock, so no runtime thread touches a
// finalising interpreter. A thread that the interpreter ends while it waits
// for the lock (it unwinds with abi::__forced_unwind) passes that unwind on.
//
// The runtime is never destroyed: threads may still be inside it when the
// process exits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vostrel::py_bind::stream {

class AsyncRuntime {
 public:
  using Job = std::function<void()>;

  // The runtime, started on first use. Called with the interpreter lock held;
  // RuntimeError "failed to spawn thread" when no thread can be started.
  static AsyncRuntime& instance();

  // Queues `job` for a runtime thread; once the runtime has stopped the job
  // is dropped on the calling thread. Never touches Python.
  void post(Job job);

  // Runs `fn` with the interpreter lock held; false, without running it, once
  // the runtime has stopped or the interpreter is finalising. `fn` must not
  // let an exception escape.
  bool with_gil(const std::function<void()>& fn);

  bool stopped() const;

  // Number of runtime threads.
  static constexpr size_t kThreads = 2;

 private:
  AsyncRuntime() = default;
  void start();
  void run_thread();
  void stop();

  // How long the hook waits for threads still in Python.
  static constexpr std::chrono::seconds kStopWait{2};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  // Threads inside with_gil (holding or waiting for the interpreter lock).
  size_t in_python_ = 0;
};

}  // namespace vostrel::py_bind::stream
