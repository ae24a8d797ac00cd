// An axis-aligned painted rectangle: a curve of exactly four points.
#pragma once

#include <array>

#include "layout/types/lt_curve.h"

namespace vostrel {

// Wraps a curve whose four points are the corners of a box. The static factories and
// assign_styled() differ in how the style arrives, but each takes its points from corners(), so
// the point order is the same whichever is used. Box and marked content are kept in the curve
// alone.
struct LTRect : HasBBox<LTRect> {
  LTCurve curve;

  const LTComponent& box() const { return curve.component; }

  // Points (x0, y0), (x1, y0), (x1, y1), (x0, y1) in the order given; the box
  // is normalised, the points are not.
  static LTRect create(double linewidth, const Box4& b, bool stroke, bool fill, bool evenodd,
                       LTColor stroking_color, LTColor non_stroking_color) {
    return LTRect{{}, LTCurve::create(linewidth, corners(b), stroke, fill, evenodd,
                                      std::move(stroking_color), std::move(non_stroking_color))};
  }
  static LTRect create_with_dashing(double linewidth, const Box4& b, bool stroke, bool fill,
                                    bool evenodd,
                                    LTColor stroking_color, LTColor non_stroking_color,
                                    LTPathOps original_path,
                                    SharedValue<LTDashing> dashing_style) {
    return LTRect{{}, LTCurve::create_with_dashing(
                          linewidth, corners(b), stroke, fill, evenodd, std::move(stroking_color),
                          std::move(non_stroking_color), std::move(original_path),
                          std::move(dashing_style))};
  }

  // Takes line width and colours together in `style`, where the two factories above take them one
  // by one.
  static LTRect create_styled(const Box4& b, bool stroke, bool fill, bool evenodd,
                              LTPathStyle style, LTPathOps original_path,
                              PathFromPoints from_points) {
    return LTRect{{},
                  LTCurve::create_styled(corners(b), stroke, fill, evenodd, std::move(style),
                                         std::move(original_path), from_points)};
  }

  // create_styled in a rectangle made by default.
  void assign_styled(const Box4& b, bool stroke, bool fill, bool evenodd, LTPathStyle style,
                     LTPathOps original_path, PathFromPoints from_points) {
    // Fills the existing curve in place, so no second LTRect is built and moved.
    curve.assign_styled(corners(b), stroke, fill, evenodd, std::move(style),
                        std::move(original_path), from_points);
  }

  void set_marked_content(std::optional<int32_t> m, LTName t) {
    curve.set_marked_content(m, std::move(t));
  }

  bool operator==(const LTRect&) const = default;

 private:
  // Box (10, 20, 50, 40) gives (10, 20), (50, 20), (50, 40), (10, 40); the first point is not
  // repeated at the end. Given reversed as (50, 40, 10, 20), the walk starts at (50, 40) instead.
  // Being static, this private member leaves LTRect an aggregate, which the brace initialisation
  // above relies on.
  static std::array<LTPoint, 4> corners(const Box4& b) {
    return {{{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}}};
  }
};

}  // namespace vostrel
