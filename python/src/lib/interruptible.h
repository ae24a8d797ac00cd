// Core work run without the interpreter lock, yet stoppable by Ctrl-C.
//
// The work runs on a helper thread (call_helper.h) while the calling thread
// waits without the lock, waking every kSignalPollInterval to take the lock
// and run the signal handlers. When a handler raises (KeyboardInterrupt),
// the work's cancel token is set (pages and page workers look at it between
// pages and every few thousand operators), the helper is ended and joined
// and the exception is raised: no partial result comes back.
//
// `work` must touch no Python object. Its exceptions reach the caller.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vostrel::py_bind {

inline constexpr std::chrono::milliseconds kSignalPollInterval{75};

// Runs `work` as described above; call with the lock held.
void run_interruptible(const std::function<void()>& work);

// The same for work that returns a value.
template <class F>
auto call_interruptible(F&& work) -> decltype(work()) {
  std::optional<decltype(work())> out;
  run_interruptible([&] { out.emplace(work()); });
  return std::move(*out);
}

}  // namespace vostrel::py_bind
