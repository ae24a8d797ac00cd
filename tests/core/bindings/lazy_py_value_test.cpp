/*
 * Checks a cell that builds a Python value on the first request and keeps it, with a second
 * callable supplying a substitute. The way a build ends decides what the cell does next: a value
 * is stored, a Python error leaves it empty for another try, and a std::logic_error breaks it.
 * Build counters and the text "fallback" show which callable answered.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bindings/python_env.h"
#include "document/lazy_py_value.h"

namespace vostrel::test {
namespace {

namespace py = pybind11;
using py_bind::LazyPyValue;

py::object fallback() { return py::str("fallback"); }

TEST(LazyPyValue, BuildsOnceAndKeepsTheValue) {
  LazyPyValue cell;
  int builds = 0;
  auto build = [&] {
    ++builds;
    return py::object(py::list());
  };
  py::object first = cell.get(build, fallback);
  EXPECT_TRUE(first.is(cell.get(build, fallback)));
  EXPECT_EQ(builds, 1);
  cell.clear();
  // `first` still owns the old list, so the new one cannot reuse its address and pass for the same
  // object.
  EXPECT_FALSE(first.is(cell.get(build, fallback)));
  EXPECT_EQ(builds, 2);
}

TEST(LazyPyValue, APythonErrorGivesTheFallbackAndStoresNothing) {
  LazyPyValue cell;
  int builds = 0;
  auto failing = [&]() -> py::object {
    ++builds;
    // The error has to be set first, because error_already_set takes over the pending one. The
    // cell must not leave it pending afterwards.
    PyErr_SetString(PyExc_ValueError, "bad");
    throw py::error_already_set();
  };
  EXPECT_EQ(cell.get(failing, fallback).cast<std::string>(), "fallback");
  EXPECT_FALSE(PyErr_Occurred());
  EXPECT_EQ(cell.get([]() -> py::object { throw py::type_error("also bad"); }, fallback).cast<std::string>(),
            "fallback");
  EXPECT_FALSE(cell.is_broken());
  // The cell is still empty after two failures, so this build runs and its value is kept.
  EXPECT_EQ(cell.get([] { return py::object(py::int_(5)); }, fallback).cast<int>(), 5);
  EXPECT_EQ(builds, 1);
}

TEST(LazyPyValue, AnInternalFaultBreaksItForGood) {
  LazyPyValue cell;
  EXPECT_THROW(cell.get([]() -> py::object { throw std::logic_error("fault"); }, fallback),
               std::logic_error);
  EXPECT_TRUE(cell.is_broken());
  int builds = 0;
  auto build = [&] {
    ++builds;
    return py::object(py::int_(1));
  };
  EXPECT_EQ(cell.get(build, fallback).cast<std::string>(), "fallback");
  // A broken cell answers without even trying the build.
  EXPECT_EQ(builds, 0);
}

TEST(LazyPyValue, AskingAgainFromInsideTheBuildGivesTheFallback) {
  LazyPyValue cell;
  py::object inner;
  py::object outer = cell.get(
      [&] {
        // Runs while the outer build is unfinished. It must neither wait for that build nor store
        // its own value, so the outer 1 is what stays.
        inner = cell.get([] { return py::object(py::int_(2)); }, fallback);
        return py::object(py::int_(1));
      },
      fallback);
  EXPECT_EQ(inner.cast<std::string>(), "fallback");
  EXPECT_EQ(outer.cast<int>(), 1);
  EXPECT_EQ(cell.get([] { return py::object(py::int_(3)); }, fallback).cast<int>(), 1);
}

}  // namespace
}  // namespace vostrel::test
