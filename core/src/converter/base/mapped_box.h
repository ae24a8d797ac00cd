// The box of a rectangle's four corners mapped through a matrix, computed
// inline for the per-character path. Bit for bit what apply_matrix_rect
// gives: the same products and sums, and minimum/maximum that pass over a
// NaN beside a number and keep the earlier value on a tie, as the C
// library's fmin/fmax do here (which also decides the sign of a zero).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "utils/matrix.h"

namespace vostrel {

namespace mapped_box_detail {
inline double min_keep_first(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}
inline double max_keep_first(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}
}  // namespace mapped_box_detail

template <class Fma>
inline Rect mapped_box_with(const Matrix& m, const Rect& r, Fma fma) {
  using mapped_box_detail::max_keep_first;
  using mapped_box_detail::min_keep_first;
  auto map = [&](double x, double y) {
    return Point{fma(m.a, x, m.c * y) + m.e, fma(m.b, x, m.d * y) + m.f};
  };
  const Point p[4] = {map(r.x0, r.y0), map(r.x0, r.y1), map(r.x1, r.y0), map(r.x1, r.y1)};
  Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < 4; ++i) {
    out.x0 = min_keep_first(out.x0, p[i].x);
    out.y0 = min_keep_first(out.y0, p[i].y);
    out.x1 = max_keep_first(out.x1, p[i].x);
    out.y1 = max_keep_first(out.y1, p[i].y);
  }
  return out;
}

// mapped_box_with through the processor's fused multiply-add when it has one
// (the same correctly rounded result as the library call, without the call).
Rect mapped_box_general(const Matrix& m, const Rect& r);

// The same bits as mapped_box_general.
inline Rect mapped_box(const Matrix& m, const Rect& r) {
  // Upright text placed away from the origin, nearly every character: each
  // side is one product and one sum. The general form's other terms are
  // zeros (b and c are, and every input is finite), and a zero added to a
  // product changes nothing once the nonzero offset is added, so the bits
  // are the same. A sum of the inputs is not finite when one is not.
  const double all = m.a + m.d + m.e + m.f + r.x0 + r.y0 + r.x1 + r.y1;
  // b and c zeros of either sign, e and f not: compared as bits, at once.
  const uint64_t bc = std::bit_cast<uint64_t>(m.b) | std::bit_cast<uint64_t>(m.c);
  const bool upright = (bc << 1) == 0;
  const bool offset =
      ((std::bit_cast<uint64_t>(m.e) << 1) != 0) & ((std::bit_cast<uint64_t>(m.f) << 1) != 0);
  if (upright & offset & (all - all == 0)) {
    // Finite inputs give no NaN here: the plain comparisons keep the
    // first of equal sides as the general form does.
    const double x0 = m.a * r.x0 + m.e;
    const double x1 = m.a * r.x1 + m.e;
    const double y0 = m.d * r.y0 + m.f;
    const double y1 = m.d * r.y1 + m.f;
    return Rect{x1 < x0 ? x1 : x0, y1 < y0 ? y1 : y0, x1 > x0 ? x1 : x0, y1 > y0 ? y1 : y0};
  }
  return mapped_box_general(m, r);
}

}  // namespace vostrel
