// Matrix, Point and Rect: the geometry shared by all areas. A PDF matrix is
// the six numbers (a, b, c, d, e, f) mapping (x, y) to
// (a*x + c*y + e, b*x + d*y + f).
//
// The products use one fused multiply-add in fixed places so that results
// are identical bit for bit across builds (the build forbids implicit
// contraction).
#pragma once

#include <cmath>

namespace vostrel {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// (x0, y0, x1, y1); not normalised unless a function says so.
struct Rect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  bool operator==(const Rect&) const = default;
};

struct Matrix {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;

  static constexpr Matrix identity() { return Matrix{}; }
  bool operator==(const Matrix&) const = default;
};

// The product in which m1 acts first and m0 second.
Matrix mult_matrix(const Matrix& m1, const Matrix& m0);

// (a*x + c*y + e, b*x + d*y + f); c*y and d*y are rounded first, a*x and b*x
// fused onto them, e and f added last.
inline Point apply_matrix_pt(const Matrix& m, Point p) {
  return Point{std::fma(m.a, p.x, m.c * p.y) + m.e, std::fma(m.b, p.x, m.d * p.y) + m.f};
}

// m moved by v given in m's own coordinates: (a, b, c, d) kept, (e, f) the
// image of v.
inline Matrix translate_matrix(const Matrix& m, Point v) {
  const Point moved = apply_matrix_pt(m, v);
  return Matrix{m.a, m.b, m.c, m.d, moved.x, moved.y};
}

// The bounding box of the four mapped corners; a NaN beside a number is
// passed over.
Rect apply_matrix_rect(const Matrix& m, const Rect& r);

}  // namespace vostrel
