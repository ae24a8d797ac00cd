// The registration routines of the binding groups, called by register_all in
// this order. Each adds its names through add_name and throws
// error_already_set at its first failure.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind {

namespace casting { void register_group(pybind11::module_& m); }
namespace codec { void register_group(pybind11::module_& m); }
namespace document { void register_group(pybind11::module_& m); }
namespace font { void register_group(pybind11::module_& m); }
namespace image { void register_image_writer(pybind11::module_& m); }
namespace layout { void register_group(pybind11::module_& m); }
namespace stream { void register_group(pybind11::module_& m); }
namespace table { void register_group(pybind11::module_& m); }
namespace utils { void register_group(pybind11::module_& m); }

}  // namespace vostrel::py_bind
