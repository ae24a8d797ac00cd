// Readable gtest output for the table records.
#pragma once

#include <optional>
#include <ostream>

#include "layout/table/bbox.h"
#include "layout/table/edge_obj.h"

namespace vostrel {

// gtest finds these overloads by argument-dependent lookup, so a failed comparison shows
// coordinates in place of raw bytes.
inline void PrintTo(const BBox& b, std::ostream* os) {
  *os << "(" << b.x0 << ", " << b.top << ", " << b.x1 << ", " << b.bottom << ")";
}

inline void PrintTo(const EdgeObj& e, std::ostream* os) {
  *os << e.object_type << " ";
  // The test comes first because dereferencing an empty orientation would be undefined behaviour.
  if (!e.orientation) *os << "slanted";
  else *os << (*e.orientation == Orientation::Horizontal ? "H" : "V");
  *os << " x " << e.x0 << ".." << e.x1 << " y " << e.top << ".." << e.bottom << " w " << e.width
      << " h " << e.height;
}

}  // namespace vostrel
