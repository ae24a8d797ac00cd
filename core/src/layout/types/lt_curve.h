// A painted path, and the straight segments and rectangles that are kinds of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/types/lt_color.h"
#include "layout/types/lt_component.h"
#include "layout/types/lt_name.h"
#include "layout/types/shared_value.h"
#include "utils/packed_path.h"

namespace vostrel {

// One path operator as painted: its letter and its points.
using LTPathOp = PackedPath::ListOp;
// The painted path, as the page device built it.
using LTPathOps = PackedPath;
// Dash array and dash phase.
using LTDashing = std::pair<std::vector<double>, double>;

struct LTCurve : HasBBox<LTCurve> {
  LTComponent component = kEmptyComponent;
  std::vector<LTPoint> pts;
  double linewidth = 0;
  bool stroke = false;
  bool fill = false;
  bool evenodd = false;
  std::optional<int32_t> mcid;
  // Colours, names and paths are held by handles that copies share: a page
  // holds many painted segments, most of them under a few colours.
  LTColor stroking_color;
  LTColor non_stroking_color;
  LTPathOps original_path;
  SharedValue<LTDashing> dashing_style;
  LTName tag;

  const LTComponent& box() const { return component; }

  // The box is the bounds of `pts` (NaN coordinates yield; no points keeps
  // the empty box).
  static LTCurve create(double linewidth, std::vector<LTPoint> pts, bool stroke, bool fill,
                        bool evenodd, LTColor stroking_color, LTColor non_stroking_color);
  static LTCurve create_with_dashing(double linewidth, std::vector<LTPoint> pts, bool stroke,
                                     bool fill, bool evenodd, LTColor stroking_color,
                                     LTColor non_stroking_color, LTPathOps original_path,
                                     SharedValue<LTDashing> dashing_style);

  void set_marked_content(std::optional<int32_t> m, LTName t) {
    mcid = m;
    tag = std::move(t);
  }
  std::optional<int32_t> get_mcid() const { return mcid; }
  std::optional<std::string> get_tag() const { return tag.to_optional(); }

  // "x,y,x,y,...", three decimals each.
  std::string get_pts() const;

  bool operator==(const LTCurve&) const = default;
};

// Bounds of points, starting from the empty box.
Box4 bounds_of_points(const std::vector<LTPoint>& pts);

}  // namespace vostrel
