#include "layout/types/lt_curve.h"

#include "utils/number_format.h"

namespace vostrel {

Box4 bounds_of_points(const std::vector<LTPoint>& pts) {
  Box4 b = kEmptyBox;
  for (const auto& p : pts) b = box_union(b, {p[0], p[1], p[0], p[1]});
  return b;
}

LTCurve LTCurve::create(double linewidth, std::vector<LTPoint> pts, bool stroke, bool fill,
                        bool evenodd, LTColor stroking_color, LTColor non_stroking_color) {
  LTCurve c;
  c.component = LTComponent::from_box(bounds_of_points(pts));
  c.pts = std::move(pts);
  c.linewidth = linewidth;
  c.stroke = stroke;
  c.fill = fill;
  c.evenodd = evenodd;
  c.stroking_color = std::move(stroking_color);
  c.non_stroking_color = std::move(non_stroking_color);
  return c;
}

LTCurve LTCurve::create_with_dashing(double linewidth, std::vector<LTPoint> pts, bool stroke,
                                     bool fill, bool evenodd, LTColor stroking_color,
                                     LTColor non_stroking_color, LTPathOps original_path,
                                     SharedValue<LTDashing> dashing_style) {
  LTCurve c = create(linewidth, std::move(pts), stroke, fill, evenodd, std::move(stroking_color),
                     std::move(non_stroking_color));
  c.original_path = std::move(original_path);
  c.dashing_style = std::move(dashing_style);
  return c;
}

std::string LTCurve::get_pts() const {
  // The same number text as the boxes beside it in the markup ("NaN", "inf").
  std::string out;
  for (const auto& p : pts) {
    for (double v : p) {
      if (!out.empty()) out.push_back(',');
      append_fixed3(out, v);
    }
  }
  return out;
}

}  // namespace vostrel
