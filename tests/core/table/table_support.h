// Shared pieces of the table tests: rules and characters built by hand, and
// readable gtest output for the table records.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/char_obj.h"
#include "layout/table/edge_obj.h"

namespace vostrel {

inline EdgeObj vert(double x, double top, double bottom, std::string_view type = "line") {
  return EdgeObj{x, x, top, bottom, 0, bottom - top, Orientation::Vertical, type};
}
inline EdgeObj horiz(double top, double x0, double x1, std::string_view type = "line") {
  return EdgeObj{x0, x1, top, top, x1 - x0, 0, Orientation::Horizontal, type};
}

// Full-length rules at the given positions: the grid they draw.
inline std::vector<EdgeObj> rules(const std::vector<double>& xs, const std::vector<double>& ys,
                                  std::string_view type = "line") {
  std::vector<EdgeObj> out;
  for (double x : xs) out.push_back(vert(x, ys.front(), ys.back(), type));
  for (double y : ys) out.push_back(horiz(y, xs.front(), xs.back(), type));
  return out;
}

// A character with only its box (no text).
inline CharObj char_box(double x0, double top, double x1, double bottom) {
  CharObj c;
  c.x0 = x0;
  c.x1 = x1;
  c.top = top;
  c.bottom = bottom;
  c.height = bottom - top;
  return c;
}

inline void PrintTo(const BBox& b, std::ostream* os) {
  *os << "(" << b.x0 << ", " << b.top << ", " << b.x1 << ", " << b.bottom << ")";
}

inline void PrintTo(const EdgeObj& e, std::ostream* os) {
  *os << e.object_type << " ";
  if (!e.orientation) *os << "slanted";
  else *os << (*e.orientation == Orientation::Horizontal ? "H" : "V");
  *os << " x " << e.x0 << ".." << e.x1 << " y " << e.top << ".." << e.bottom << " w " << e.width
      << " h " << e.height;
}

}  // namespace vostrel
