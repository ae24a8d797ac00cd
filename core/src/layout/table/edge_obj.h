// One ruling segment, top-based. Horizontal edges made from rectangles,
// words or coordinates have top == bottom, vertical ones x0 == x1; curve
// segments keep their real extents.
#pragma once

#include <optional>
#include <string_view>

#include "layout/table/orientation.h"

namespace vostrel {

struct EdgeObj {
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double bottom = 0;
  double width = 0;   // as the producer computed it
  double height = 0;
  std::optional<Orientation> orientation;  // absent for a slanted segment
  // Where the edge came from: "line", "rect_edge", "curve_edge",
  // "explicit_edge" or "word_edge". Always a static text.
  std::string_view object_type;

  bool operator==(const EdgeObj&) const = default;
};

}  // namespace vostrel
