// A box in the top-based coordinates of table extraction: y grows downward,
// so `top` is the y of the upper side. Never reordered: a box given upside
// down keeps a negative height.
#pragma once

namespace vostrel {

struct BBox {
  double x0 = 0;
  double top = 0;
  double x1 = 0;
  double bottom = 0;

  double width() const { return x1 - x0; }
  double height() const { return bottom - top; }
  bool operator==(const BBox&) const = default;
};

}  // namespace vostrel
