// ReleasedLock: the interpreter lock given up for a scope, and taken back at
// its end through the exit gate. A thread that the gate refuses at exit never
// leaves the scope (it parks), since it may neither take the lock nor unwind
// through the destructor.
#pragma once

#include <pybind11/pybind11.h>

#include "lib/exit_gate.h"

namespace vostrel::py_bind {

class ReleasedLock {
 public:
  ReleasedLock() : state_(PyEval_SaveThread()) {}
  ~ReleasedLock() {
    if (!ExitGate::enter()) ExitGate::park();
    PyEval_RestoreThread(state_);
    ExitGate::leave();
  }
  ReleasedLock(const ReleasedLock&) = delete;
  ReleasedLock& operator=(const ReleasedLock&) = delete;

 private:
  PyThreadState* state_;
};

}  // namespace vostrel::py_bind
