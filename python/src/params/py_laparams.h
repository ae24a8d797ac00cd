// _vostrel.LAParams: the Python record of the layout parameters. It checks
// only Python types; ranges are checked when a call converts it for the core.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

namespace vostrel::py_bind {

struct PyLAParams {
  double line_overlap = 0.5;
  double char_margin = 2.0;
  double line_margin = 0.5;
  double word_margin = 0.1;
  std::optional<double> boxes_flow = 0.5;
  bool detect_vertical = false;
  bool all_texts = false;
};

void register_laparams(pybind11::module_& m);

// The record behind a `laparams` argument: None gives nullopt; anything but
// a _vostrel.LAParams raises TypeError naming `name`.
std::optional<PyLAParams> laparams_from_arg(const pybind11::handle& h, const char* name);

}  // namespace vostrel::py_bind

namespace vostrel {
struct LAParams;
}

namespace vostrel::py_bind {

// The core record; raises ValueError when the core refuses boxes_flow.
LAParams to_core_laparams(const PyLAParams& p);

}  // namespace vostrel::py_bind
