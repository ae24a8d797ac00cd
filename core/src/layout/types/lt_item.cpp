#include "layout/types/lt_item.h"

#include <cmath>

namespace vostrel {

namespace {

// a*x + c*y + e with the first product fused onto the rounded second one.
LTPoint map_point(const LTMatrix& m, double x, double y) {
  return {std::fma(m[0], x, m[2] * y) + m[4], std::fma(m[1], x, m[3] * y) + m[5]};
}

}  // namespace

LTFigure LTFigure::create(std::string_view name, const Box4& rect, const LTMatrix& matrix) {
  const double x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  const LTPoint corners[4] = {map_point(matrix, x, y), map_point(matrix, x, y + h),
                              map_point(matrix, x + w, y), map_point(matrix, x + w, y + h)};
  Box4 b = kEmptyBox;
  for (const auto& p : corners) b = box_union(b, {p[0], p[1], p[0], p[1]});
  LTFigure f;
  f.container = LTLayoutContainer::create(b);
  f.name.assign(name);
  f.matrix = matrix;
  return f;
}

}  // namespace vostrel
