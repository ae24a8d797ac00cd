// The trailing options of the streaming functions (page_numbers, maxpages,
// caching, laparams), converted in parameter order, and the core record.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "api/extract_options.h"
#include "params/py_laparams.h"

namespace vostrel::py_bind::stream {

struct StreamOptions {
  std::optional<std::vector<size_t>> page_numbers;
  size_t maxpages = 0;
  bool caching = true;
  std::optional<PyLAParams> laparams;
};

// Absent arguments keep their defaults; errors name the parameter.
StreamOptions convert_stream_options(const pybind11::object& page_numbers, const pybind11::object& maxpages,
                                     const pybind11::object& caching, const pybind11::object& laparams);

// Empty password; layout parameters the core refuses raise ValueError.
ExtractOptions core_options(const StreamOptions& o);

}  // namespace vostrel::py_bind::stream
