#include "lib/interruptible.h"

#include <exception>
#include <memory>

#include "lib/call_helper.h"
#include "lib/exit_gate.h"
#include "lib/released_lock.h"
#include "utils/cancel_token.h"

namespace py = pybind11;

namespace vostrel::py_bind {

void run_interruptible(const std::function<void()>& work) {
  // Cancelled by a signal here, or by interpreter exit.
  auto token = std::make_shared<CancelToken>(ExitGate::work_parent());
  std::exception_ptr failure;
  auto body = [&] {
    CancelScope scope(token.get());
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  };

  CallHelper* helper = CallHelper::acquire();
  if (helper == nullptr) {
    // No thread to spare: run here, not stoppable.
    ReleasedLock release;
    body();
  } else {
    ExitGate::work_started();
    const std::function<void()> job = [&] {
      body();
      ExitGate::work_ended();
    };
    helper->start(job);
    for (;;) {
      {
        ReleasedLock release;
        if (helper->wait_done(kSignalPollInterval)) break;
      }
      if (PyErr_CheckSignals() != 0) {
        token->cancel();
        {
          ReleasedLock release;
          helper->wait_done();
          // No thread of a stopped call outlives it.
          helper->retire();
        }
        throw py::error_already_set();
      }
    }
    ReleasedLock release;
    helper->release();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vostrel::py_bind
