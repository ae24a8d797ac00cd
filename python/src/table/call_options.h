// The trailing options of the whole-document functions (text and layout
// pages, from bytes or a path), converted in parameter order, and the core
// options record made of them.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/extract_options.h"
#include "params/py_laparams.h"

namespace vostrel::py_bind::table {

// password, page_numbers, maxpages, caching and laparams as converted.
struct CallOptions {
  std::string password;
  std::optional<std::vector<size_t>> page_numbers;
  size_t maxpages = 0;
  bool caching = true;
  std::optional<PyLAParams> laparams;
};

// Absent arguments keep their defaults; errors name the parameter.
CallOptions convert_options(const pybind11::object& password, const pybind11::object& page_numbers,
                            const pybind11::object& maxpages, const pybind11::object& caching,
                            const pybind11::object& laparams);

// The core record; layout parameters the core refuses raise ValueError.
ExtractOptions core_options(const CallOptions& o);

}  // namespace vostrel::py_bind::table
