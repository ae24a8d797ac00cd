#include "utils/matrix.h"

namespace vostrel {

Matrix mult_matrix(const Matrix& m1, const Matrix& m0) {
  // Each sum of two products: the second product rounded alone, the first
  // fused onto it; the translations added with an ordinary addition.
  return Matrix{
      std::fma(m0.a, m1.a, m0.c * m1.b),
      std::fma(m0.b, m1.a, m0.d * m1.b),
      std::fma(m0.a, m1.c, m0.c * m1.d),
      std::fma(m0.b, m1.c, m0.d * m1.d),
      std::fma(m0.a, m1.e, m0.c * m1.f) + m0.e,
      std::fma(m0.b, m1.e, m0.d * m1.f) + m0.f,
  };
}

Rect apply_matrix_rect(const Matrix& m, const Rect& r) {
  const Point p[4] = {
      apply_matrix_pt(m, {r.x0, r.y0}),
      apply_matrix_pt(m, {r.x0, r.y1}),
      apply_matrix_pt(m, {r.x1, r.y0}),
      apply_matrix_pt(m, {r.x1, r.y1}),
  };
  Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < 4; ++i) {
    out.x0 = std::fmin(out.x0, p[i].x);
    out.y0 = std::fmin(out.y0, p[i].y);
    out.x1 = std::fmax(out.x1, p[i].x);
    out.y1 = std::fmax(out.y1, p[i].y);
  }
  return out;
}

}  // namespace vostrel
