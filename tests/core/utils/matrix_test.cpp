#include "utils/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vostrel {
namespace {

TEST(Matrix, ProductOrder) {
  const Matrix scale{2, 0, 0, 2, 0, 0};
  const Matrix move{1, 0, 0, 1, 10, 20};
  EXPECT_EQ(mult_matrix(scale, move), (Matrix{2, 0, 0, 2, 10, 20}));
  EXPECT_EQ(mult_matrix(move, scale), (Matrix{2, 0, 0, 2, 20, 40}));
  // A point mapped by the product is the point mapped by m1, then by m0.
  const Matrix m1{0.5, 0.25, -1, 2, 3, -4};
  const Matrix m0{1.5, 0, 0.75, -2, -1, 7};
  const Point p{3, 5};
  const Point a = apply_matrix_pt(mult_matrix(m1, m0), p);
  const Point b = apply_matrix_pt(m0, apply_matrix_pt(m1, p));
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
}

TEST(Matrix, FusedMultiplyAddIsUsedWhereDefined) {
  // With x = 1 + 2^-30, x*x - (1 + 2^-29) is 2^-60 exactly, but it is lost
  // when the product is rounded before the addition.
  const double x = 1.0 + std::ldexp(1.0, -30);
  const double y = -(1.0 + std::ldexp(1.0, -29));
  const Point p = apply_matrix_pt(Matrix{x, 0, 1, 0, 0, 0}, Point{x, y});
  EXPECT_EQ(p.x, std::ldexp(1.0, -60));
  const Matrix m = mult_matrix(Matrix{x, y, 0, 0, x, y}, Matrix{x, 0, 1, 0, 0, 0});
  EXPECT_EQ(m.a, std::ldexp(1.0, -60));  // a0*a1 fused onto the rounded c0*b1
  EXPECT_EQ(m.e, std::ldexp(1.0, -60));  // a0*e1 fused onto the rounded c0*f1
  // The translation is added after the fused step, not inside it.
  const Matrix t = mult_matrix(Matrix{1, 0, 0, 1, x, 0}, Matrix{x, 0, 0, 1, y, 0});
  EXPECT_EQ(t.e, x * x + y);
}

TEST(Matrix, TranslateMovesInTheMatrixOwnCoordinates) {
  EXPECT_EQ(translate_matrix(Matrix{2, 0, 0, 2, 5, 5}, Point{1, 1}), (Matrix{2, 0, 0, 2, 7, 7}));
  // A quarter turn: (1, 0) in the matrix's own coordinates is (0, 1) outside.
  EXPECT_EQ(translate_matrix(Matrix{0, 1, -1, 0, 3, 4}, Point{1, 0}), (Matrix{0, 1, -1, 0, 3, 5}));
}

TEST(Matrix, RectMapsAllCorners) {
  EXPECT_EQ(apply_matrix_rect(Matrix{0, 1, -1, 0, 0, 0}, Rect{0, 0, 10, 20}),
            (Rect{-20, 0, 0, 10}));
  EXPECT_EQ(apply_matrix_rect(Matrix{}, Rect{5, 6, 1, 2}), (Rect{1, 2, 5, 6}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN corner coordinate is passed over beside numbers.
  const Rect r = apply_matrix_rect(Matrix{}, Rect{nan, 0, 4, 8});
  EXPECT_EQ(r, (Rect{4, 0, 4, 8}));
}

}  // namespace
}  // namespace vostrel
