// ExitGate: whether a thread may still take the interpreter lock.
//
// Once the interpreter has begun to finalise, a thread that waits for the
// lock is ended by it with a forced unwind, and that unwind ends the whole
// process where it crosses a noexcept frame (a destructor that takes the lock
// back). So an exit handler registered at import closes this gate while the
// interpreter is still whole: it waits for the threads already on their way
// to the lock, then refuses every other thread than its own. A refused thread
// leaves its Python references unreleased (a leak at exit, not a crash) or,
// when it would have to return into Python, waits for the process to end.
//
// The handler also cancels the work started for Python (through the exit
// token its cancel tokens descend from) and waits a bounded time for the
// helper threads of calls to end, so little runs while the process exits.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>

#include "utils/cancel_token.h"

namespace vostrel::py_bind {

class ExitGate {
 public:
  // Registers the exit handler; once per process.
  static void install();

  // True while the gate is open, or on the thread that closed it; the caller
  // is then counted until leave(), which it calls once it holds the lock.
  static bool enter();
  static void leave();

  // Takes the interpreter lock through the gate (at once when this thread
  // holds it already); false, without it, when refused or when there is no
  // interpreter. drop_lock gives back what take_lock took.
  static bool take_lock(PyGILState_STATE* state);
  static void drop_lock(PyGILState_STATE state);

  // Never returns: for a thread that may not go back into Python.
  [[noreturn]] static void park();

  // The parent of the cancel token of work started for Python: cancelled at
  // exit, except for work the exiting thread itself starts afterwards (null
  // then).
  static std::shared_ptr<const CancelToken> work_parent();

  // Helper threads of calls: counted so that exit can wait for them.
  static void work_started();
  static void work_ended();

  // How long exit waits for cancelled work to end.
  static constexpr std::chrono::milliseconds kExitWorkWait{1000};
};

}  // namespace vostrel::py_bind
