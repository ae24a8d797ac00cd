// A straight painted segment: a curve of exactly two points.
#pragma once

#include <array>

#include "layout/types/lt_curve.h"

namespace vostrel {

// Wraps a curve that the factories build from exactly two points, and keeps no other data. The
// box, the end points and the marked content are read from or written to that curve, so the two
// can't disagree.
struct LTLine : HasBBox<LTLine> {
  LTCurve curve;

  const LTComponent& box() const { return curve.component; }

  static LTLine create(double linewidth, LTPoint p0, LTPoint p1, bool stroke, bool fill,
                       bool evenodd, LTColor stroking_color, LTColor non_stroking_color) {
    // The empty braces initialise the HasBBox base, which comes first in aggregate initialisation;
    // the curve follows.
    return LTLine{{}, LTCurve::create(linewidth, {p0, p1}, stroke, fill, evenodd,
                                      std::move(stroking_color), std::move(non_stroking_color))};
  }
  static LTLine create_with_dashing(double linewidth, LTPoint p0, LTPoint p1, bool stroke,
                                    bool fill, bool evenodd,
                                    LTColor stroking_color, LTColor non_stroking_color,
                                    LTPathOps original_path,
                                    SharedValue<LTDashing> dashing_style) {
    // A named array keeps the two points side by side in storage that lasts until the call below
    // has returned.
    const std::array<LTPoint, 2> pts{p0, p1};
    return LTLine{{}, LTCurve::create_with_dashing(
                          linewidth, pts, stroke, fill, evenodd, std::move(stroking_color),
                          std::move(non_stroking_color), std::move(original_path),
                          std::move(dashing_style))};
  }

  static LTLine create_styled(LTPoint p0, LTPoint p1, bool stroke, bool fill, bool evenodd,
                              LTPathStyle style, LTPathOps original_path,
                              PathFromPoints from_points) {
    const std::array<LTPoint, 2> pts{p0, p1};
    return LTLine{{},
                  LTCurve::create_styled(pts, stroke, fill, evenodd, std::move(style),
                                         std::move(original_path), from_points)};
  }

  // Reads by index with no check, so the curve must already hold its points, as one from a factory
  // here does.
  LTPoint p0() const { return curve.pts()[0]; }
  LTPoint p1() const { return curve.pts()[1]; }
  // Marks are stored in the curve, where the defaulted comparison below also finds them.
  void set_marked_content(std::optional<int32_t> m, LTName t) {
    curve.set_marked_content(m, std::move(t));
  }

  bool operator==(const LTLine&) const = default;
};

}  // namespace vostrel
