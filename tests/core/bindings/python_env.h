// Helpers for tests that run Python code in the embedded interpreter.
#pragma once

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "model/pdf_object.h"

namespace vostrel::test {

inline PDFObject I(int64_t v) { return PDFObject::make_int(v); }
inline PDFObject N(const char* v) { return PDFObject::make_name(v); }

// A fresh namespace with _vostrel and the quorvale stand-in imported as v, psparser, pdftypes.
inline pybind11::dict python_namespace() {
  pybind11::dict ns;
  pybind11::exec(
      "import sys\n"
      "import _vostrel as v\n"
      "from quorvale import psparser, pdftypes, psexceptions\n",
      ns);
  return ns;
}

inline pybind11::object py_eval(const std::string& expr, pybind11::dict ns = python_namespace()) {
  return pybind11::eval(expr, ns);
}

// The Python exception type name and message that `fn` raises ("" when
// none), whether raised as a pending Python error or as one of pybind11's
// exceptions that become Python errors at the boundary.
inline std::pair<std::string, std::string> py_error_of(const std::function<void()>& fn) {
  auto describe = [](pybind11::error_already_set& e) {
    std::string type = pybind11::str(e.type().attr("__name__"));
    std::string message = pybind11::str(e.value());
    return std::make_pair(type, message);
  };
  try {
    fn();
  } catch (pybind11::error_already_set& e) {
    return describe(e);
  } catch (pybind11::builtin_exception& e) {
    e.set_error();
    pybind11::error_already_set raised;
    return describe(raised);
  }
  return {"", ""};
}

}  // namespace vostrel::test
