// The box of a layout object and the relations line grouping decides with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "utils/float_min_max.h"

namespace vostrel {

// (x0, y0, x1, y1): lower-left and upper-right corner, y growing upward.
using Box4 = std::array<double, 4>;
using LTPoint = std::array<double, 2>;
using LTMatrix = std::array<double, 6>;

inline constexpr double kLayoutMax = std::numeric_limits<double>::max();
// The start of every box that grows by accumulation: growing it by any box
// gives that box.
inline constexpr Box4 kEmptyBox = {kLayoutMax, kLayoutMax, -kLayoutMax, -kLayoutMax};
inline constexpr LTMatrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// Union of two boxes; a NaN coordinate yields to the other operand.
inline Box4 box_union(const Box4& a, const Box4& b) {
  return {float_min(a[0], b[0]), float_min(a[1], b[1]), float_max(a[2], b[2]),
          float_max(a[3], b[3])};
}

struct LTComponent {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  static LTComponent from_box(const Box4& b) { return {b[0], b[1], b[2], b[3]}; }

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  Box4 bbox() const { return {x0, y0, x1, y1}; }
  void set_bbox(const Box4& b) { *this = from_box(b); }
  // A NaN size does not make a box empty.
  bool is_empty() const { return width() <= 0 || height() <= 0; }

  // Grows this box to cover `b` (NaN coordinates yield).
  void grow(const LTComponent& b) { set_bbox(box_union(bbox(), b.bbox())); }

  bool is_hoverlap(const LTComponent& b) const { return b.x0 <= x1 && x0 <= b.x1; }
  double hdistance(const LTComponent& b) const {
    return is_hoverlap(b) ? 0.0 : std::min(std::fabs(x0 - b.x1), std::fabs(x1 - b.x0));
  }
  double hoverlap(const LTComponent& b) const {
    return is_hoverlap(b) ? std::min(std::fabs(x0 - b.x1), std::fabs(x1 - b.x0)) : 0.0;
  }
  bool is_voverlap(const LTComponent& b) const { return b.y0 <= y1 && y0 <= b.y1; }
  double vdistance(const LTComponent& b) const {
    return is_voverlap(b) ? 0.0 : std::min(std::fabs(y0 - b.y1), std::fabs(y1 - b.y0));
  }
  double voverlap(const LTComponent& b) const {
    return is_voverlap(b) ? std::min(std::fabs(y0 - b.y1), std::fabs(y1 - b.y0)) : 0.0;
  }

  bool operator==(const LTComponent&) const = default;
};

inline constexpr LTComponent kEmptyComponent = {kLayoutMax, kLayoutMax, -kLayoutMax, -kLayoutMax};

// The box interface of every boxed layout object: the derived type provides
// `box()` (its LTComponent) and gets the coordinate readers.
template <class Derived>
struct HasBBox {
  double x0() const { return self().box().x0; }
  double y0() const { return self().box().y0; }
  double x1() const { return self().box().x1; }
  double y1() const { return self().box().y1; }
  Box4 bbox() const { return self().box().bbox(); }
  double width() const { return self().box().width(); }
  double height() const { return self().box().height(); }

  bool operator==(const HasBBox&) const = default;

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace vostrel
