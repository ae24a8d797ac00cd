#include "lib/interruptible.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/exit_gate.h"
#include "lib/released_lock.h"
#include "utils/cancel_token.h"

namespace py = pybind11;

namespace vostrel::py_bind {

void run_interruptible(const std::function<void()>& work) {
  // Cancelled by a signal here, or by interpreter exit.
  auto token = std::make_shared<CancelToken>(ExitGate::work_parent());
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr failure;
  auto body = [&] {
    CancelScope scope(token.get());
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mu);
    done = true;
    cv.notify_all();
  };

  std::optional<std::thread> helper;
  ExitGate::work_started();
  try {
    helper.emplace([&] {
      body();
      ExitGate::work_ended();
    });
  } catch (const std::system_error&) {
    ExitGate::work_ended();
    // No thread to spare: run here, not stoppable.
    ReleasedLock release;
    body();
  }
  if (helper) {
    for (;;) {
      {
        ReleasedLock release;
        std::unique_lock lock(mu);
        if (cv.wait_for(lock, kSignalPollInterval, [&] { return done; })) break;
      }
      if (PyErr_CheckSignals() != 0) {
        token->cancel();
        {
          ReleasedLock release;
          helper->join();
        }
        throw py::error_already_set();
      }
    }
    ReleasedLock release;
    helper->join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vostrel::py_bind
