/*
 * Lets threads take the interpreter lock until exit begins, then turns away all but the exiting
 * one. One mutex guards the closed flag and two counts: threads on their way to the lock, and
 * helper threads at work. The exit handler closes the gate, waits for the first count to reach
 * zero, cancels the shared exit token, and gives the second count a bounded wait.
 */
#include "lib/exit_gate.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

struct GateState {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  std::thread::id closer;
  size_t entering = 0;  // threads between enter() and leave()
  size_t working = 0;   // helper threads of calls still running
  std::shared_ptr<CancelToken> exit_token = std::make_shared<CancelToken>();
};

// Never destroyed: parked and helper threads use it until the process ends.
GateState& gate() {
  static GateState* state = new GateState();
  return *state;
}

bool refused(const GateState& g) { return g.closed && std::this_thread::get_id() != g.closer; }

// The exit handler; runs with the lock held, before finalisation starts.
void close_gate() {
  GateState& g = gate();
  PyThreadState* saved = PyEval_SaveThread();
  {
    std::unique_lock<std::mutex> lock(g.mu);
    // Set before the wait below: with newcomers refused, the entering count can only fall.
    g.closed = true;
    g.closer = std::this_thread::get_id();
    // Threads counted in may be waiting for the lock, released above.
    g.cv.wait(lock, [&] { return g.entering == 0; });
    g.exit_token->cancel();
    g.cv.wait_for(lock, ExitGate::kExitWorkWait, [&] { return g.working == 0; });
  }
  PyEval_RestoreThread(saved);
}

}  // namespace

void ExitGate::install() {
  static bool installed = false;
  if (installed) return;
  py::module_::import("atexit").attr("register")(py::cpp_function(&close_gate));
  // Set only after registration succeeded, so a call that threw can be repeated.
  installed = true;
}

bool ExitGate::enter() {
  GateState& g = gate();
  std::lock_guard<std::mutex> lock(g.mu);
  if (refused(g)) return false;
  ++g.entering;
  return true;
}

void ExitGate::leave() {
  GateState& g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mu);
    --g.entering;
  }
  g.cv.notify_all();
}

bool ExitGate::take_lock(PyGILState_STATE* state) {
  if (!Py_IsInitialized()) return false;
  if (PyGILState_Check()) {
    *state = PyGILState_Ensure();
    return true;
  }
  if (!enter()) return false;
  if (_Py_IsFinalizing()) {
    leave();
    return false;
  }
  *state = PyGILState_Ensure();
  // Counted out only once the lock is held; any earlier, close_gate could see zero and let
  // finalisation start while this thread still waited for the lock.
  leave();
  return true;
}

void ExitGate::drop_lock(PyGILState_STATE state) { PyGILState_Release(state); }

void ExitGate::park() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

std::shared_ptr<const CancelToken> ExitGate::work_parent() {
  GateState& g = gate();
  std::lock_guard<std::mutex> lock(g.mu);
  // The exit token stays cancelled after closing, so the exiting thread's later work gets no
  // parent.
  if (g.closed && std::this_thread::get_id() == g.closer) return nullptr;
  return g.exit_token;
}

void ExitGate::work_started() {
  GateState& g = gate();
  std::lock_guard<std::mutex> lock(g.mu);
  ++g.working;
}

void ExitGate::work_ended() {
  GateState& g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mu);
    --g.working;
  }
  g.cv.notify_all();
}

}  // namespace vostrel::py_bind
