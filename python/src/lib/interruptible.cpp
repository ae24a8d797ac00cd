#include "lib/interruptible.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "utils/cancel_token.h"

namespace py = pybind11;

namespace vostrel::py_bind {

void run_interruptible(const std::function<void()>& work) {
  auto token = std::make_shared<CancelToken>();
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
  try {
    helper.emplace(body);
  } catch (const std::system_error&) {
    // No thread to spare: run here, not stoppable.
    py::gil_scoped_release release;
    body();
  }
  if (helper) {
    for (;;) {
      {
        py::gil_scoped_release release;
        std::unique_lock lock(mu);
        if (cv.wait_for(lock, kSignalPollInterval, [&] { return done; })) break;
      }
      if (PyErr_CheckSignals() != 0) {
        token->cancel();
        {
          py::gil_scoped_release release;
          helper->join();
        }
        throw py::error_already_set();
      }
    }
    py::gil_scoped_release release;
    helper->join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vostrel::py_bind
