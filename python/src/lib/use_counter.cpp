/*
 * Raises the RuntimeError of a refused use, out of line so that the inline constructors hold
 * little more than the test and the count.
 */
#include "lib/use_counter.h"

#include <pybind11/pybind11.h>

namespace vostrel::py_bind {

namespace {

[[noreturn]] void refuse(const char* message) {
  PyErr_SetString(PyExc_RuntimeError, message);
  throw pybind11::error_already_set();
}

}  // namespace

void SharedUse::refuse() { vostrel::py_bind::refuse("Already mutably borrowed"); }

void ExclusiveUse::refuse() { vostrel::py_bind::refuse("Already borrowed"); }

}  // namespace vostrel::py_bind
