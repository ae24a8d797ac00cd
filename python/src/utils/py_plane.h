// _vostrel.Plane: the core's spatial index over arbitrary Python objects that
// carry a box (a `bbox` tuple or x0, y0, x1, y1 attributes), found by area and
// removed by identity. Removed objects stay referenced until the plane goes;
// the plane takes part in cyclic garbage collection.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "lib/use_counter.h"
#include "utils/plane.h"

namespace vostrel::py_bind {

// One added object: its box as read when it was added, and the object.
struct PyPlaneItem {
  Box4 bbox{};
  pybind11::object obj;
  uintptr_t ptr = 0;  // the object's identity

  bool operator==(const PyPlaneItem& other) const { return ptr == other.ptr; }
};

struct PyPlane {
  Plane<PyPlaneItem> inner;
  Box4 bbox{};  // the plane's own area: what len() and iter() cover
  UseCounter use;
};

// The iterator of a plane: a snapshot of the objects in its area.
struct PyPlaneIter {
  pybind11::object items;  // list
  size_t index = 0;
  UseCounter use;
};

namespace utils {

void register_plane(pybind11::module_& m);

}  // namespace utils

}  // namespace vostrel::py_bind
