#include "layout/types/lt_curve.h"

#include <algorithm>
#include <cstring>

#include "utils/number_format.h"

namespace vostrel {

namespace {

// Equal to the bit: a path is read from the points only when it gives back
// exactly what was painted (signed zeros and NaN payloads included).
bool same_point(const LTPoint& a, const LTPoint& b) {
  return std::memcmp(a.data(), b.data(), sizeof(LTPoint)) == 0;
}

bool one_point(const PackedPath::Op& op, char command, const LTPoint& p) {
  return op.command == command && op.points.size() == 1 && same_point(op.points[0], p);
}

}  // namespace

Box4 bounds_of_points(std::span<const LTPoint> pts) {
  Box4 b = kEmptyBox;
  for (const auto& p : pts) b = box_union(b, {p[0], p[1], p[0], p[1]});
  return b;
}

LTCurve::LTCurve(const LTCurve& o)
    : component(o.component),
      linewidth(o.linewidth),
      stroking_color(o.stroking_color),
      non_stroking_color(o.non_stroking_color),
      dashing_style(o.dashing_style),
      tag(o.tag),
      stroke(o.stroke),
      fill(o.fill),
      evenodd(o.evenodd),
      has_mcid_(o.has_mcid_),
      path_kind_(o.path_kind_),
      mcid_(o.mcid_),
      path_(o.path_) {
  copy_points_from(o);
}

LTCurve::LTCurve(LTCurve&& o) noexcept
    : component(o.component),
      linewidth(o.linewidth),
      stroking_color(std::move(o.stroking_color)),
      non_stroking_color(std::move(o.non_stroking_color)),
      dashing_style(std::move(o.dashing_style)),
      tag(std::move(o.tag)),
      stroke(o.stroke),
      fill(o.fill),
      evenodd(o.evenodd),
      has_mcid_(o.has_mcid_),
      path_kind_(o.path_kind_),
      mcid_(o.mcid_),
      path_(std::move(o.path_)) {
  take_points_from(o);
}

LTCurve& LTCurve::operator=(const LTCurve& o) {
  if (this != &o) {
    LTCurve copy(o);
    *this = std::move(copy);
  }
  return *this;
}

LTCurve& LTCurve::operator=(LTCurve&& o) noexcept {
  if (this == &o) return *this;
  component = o.component;
  linewidth = o.linewidth;
  stroking_color = std::move(o.stroking_color);
  non_stroking_color = std::move(o.non_stroking_color);
  dashing_style = std::move(o.dashing_style);
  tag = std::move(o.tag);
  stroke = o.stroke;
  fill = o.fill;
  evenodd = o.evenodd;
  has_mcid_ = o.has_mcid_;
  path_kind_ = o.path_kind_;
  mcid_ = o.mcid_;
  path_ = std::move(o.path_);
  free_points();
  take_points_from(o);
  return *this;
}

void LTCurve::free_points() {
  if (points_ == kHeapPoints) delete[] heap_.data;
  points_ = 0;
}

void LTCurve::copy_points_from(const LTCurve& o) {
  points_ = 0;
  if (o.points_ == kRectCorners) {
    inline_[0] = o.inline_[0];
    inline_[1] = o.inline_[1];
    points_ = kRectCorners;
    return;
  }
  if (o.points_ == kPointsInPath) {
    // The path block is shared with `o`.
    heap_ = {nullptr, o.heap_.size};
    points_ = kPointsInPath;
    return;
  }
  set_points_storage(o.pts());
}

void LTCurve::take_points_from(LTCurve& o) {
  points_ = o.points_;
  if (o.points_ == kHeapPoints || o.points_ == kPointsInPath) {
    heap_ = o.heap_;
  } else {
    std::copy(o.inline_, o.inline_ + (o.points_ == kRectCorners ? 2 : o.points_), inline_);
  }
  // The moved-from curve has no points, and so no path read from them.
  o.points_ = 0;
  if (o.path_kind_ != kOwnPath) o.path_kind_ = kNoPath;
}

void LTCurve::set_points_storage(LTPointsView pts) {
  // Called with no points held.
  if (pts.size() <= 2) {
    std::copy(pts.begin(), pts.end(), inline_);
    points_ = static_cast<uint8_t>(pts.size());
    return;
  }
  if (pts.size() == 4) {
    const LTPoint a = pts[0];
    const LTPoint b = pts[2];
    if (same_point(pts[1], {b[0], a[1]}) && same_point(pts[3], {a[0], b[1]})) {
      inline_[0] = a;
      inline_[1] = b;
      points_ = kRectCorners;
      return;
    }
  }
  LTPoint* data = new LTPoint[pts.size()];
  std::copy(pts.begin(), pts.end(), data);
  heap_ = {data, pts.size()};
  points_ = kHeapPoints;
}

void LTCurve::own_points() {
  if (points_ != kPointsInPath) return;
  const LTPointsView p = pts();
  points_ = 0;
  set_points_storage(p);
}

void LTCurve::set_pts(std::span<const LTPoint> pts) {
  if (path_kind_ == kPointsAsPolyline || path_kind_ == kPointsAsPolygon) {
    path_ = original_path();
    path_kind_ = kOwnPath;
  }
  // Copied out first: `pts` may be this curve's own points.
  const std::vector<LTPoint> copy(pts.begin(), pts.end());
  free_points();
  set_points_storage({copy.data(), copy.size()});
}

LTPathOps LTCurve::original_path() const {
  switch (path_kind_) {
    case kOwnPath:
      return path_;
    case kPointsAsPolyline:
    case kPointsAsPolygon: {
      const bool close = path_kind_ == kPointsAsPolygon;
      const LTPointsView p = pts();
      PackedPath::Builder b(p.size() + (close ? 1 : 0), p.size());
      for (size_t i = 0; i < p.size(); ++i) {
        b.add_op(i == 0 ? 'm' : 'l');
        b.add_point(p[i]);
      }
      if (close) b.add_op('h');
      return b.finish();
    }
    default:
      return {};
  }
}

void LTCurve::set_original_path(LTPathOps path) {
  own_points();
  const LTPointsView p = pts();
  // "m p0 l p1 ... l pn", closed by "h" or not, through exactly the points.
  const size_t n = p.size();
  bool drawn_through_points = path && n >= 2 && (path.size() == n || path.size() == n + 1);
  for (size_t i = 0; drawn_through_points && i < n; ++i) {
    drawn_through_points = one_point(path[i], i == 0 ? 'm' : 'l', p[i]);
  }
  if (drawn_through_points && path.size() == n + 1) {
    drawn_through_points = path[n].command == 'h' && path[n].points.empty();
  }
  if (drawn_through_points) {
    path_kind_ = path.size() == n ? kPointsAsPolyline : kPointsAsPolygon;
    path_.reset();
    return;
  }
  path_kind_ = path ? kOwnPath : kNoPath;
  path_ = std::move(path);
  // Points that open the path are read from it.
  const std::span<const LTPoint> painted = path_.all_points();
  if (points_ == kHeapPoints && painted.size() >= heap_.size &&
      std::memcmp(painted.data(), heap_.data, heap_.size * sizeof(LTPoint)) == 0) {
    const size_t count = p.size();
    free_points();
    heap_ = {nullptr, count};
    points_ = kPointsInPath;
  }
}

bool LTCurve::operator==(const LTCurve& o) const {
  const LTPointsView a = pts();
  const LTPointsView b = o.pts();
  return component == o.component && linewidth == o.linewidth &&
         stroking_color == o.stroking_color && non_stroking_color == o.non_stroking_color &&
         dashing_style == o.dashing_style && tag == o.tag && stroke == o.stroke &&
         fill == o.fill && evenodd == o.evenodd && get_mcid() == o.get_mcid() &&
         std::equal(a.begin(), a.end(), b.begin(), b.end()) &&
         original_path() == o.original_path();
}

LTCurve LTCurve::create(double linewidth, std::span<const LTPoint> pts, bool stroke, bool fill,
                        bool evenodd, LTColor stroking_color, LTColor non_stroking_color) {
  LTCurve c;
  c.component = LTComponent::from_box(bounds_of_points(pts));
  c.set_points_storage({pts.data(), pts.size()});
  c.linewidth = linewidth;
  c.stroke = stroke;
  c.fill = fill;
  c.evenodd = evenodd;
  c.stroking_color = std::move(stroking_color);
  c.non_stroking_color = std::move(non_stroking_color);
  return c;
}

LTCurve LTCurve::create_with_dashing(double linewidth, std::span<const LTPoint> pts, bool stroke,
                                     bool fill, bool evenodd, LTColor stroking_color,
                                     LTColor non_stroking_color, LTPathOps original_path,
                                     SharedValue<LTDashing> dashing_style) {
  LTCurve c = create(linewidth, pts, stroke, fill, evenodd, std::move(stroking_color),
                     std::move(non_stroking_color));
  c.set_original_path(std::move(original_path));
  c.dashing_style = std::move(dashing_style);
  return c;
}

void LTCurve::append_pts(std::string& out) const {
  // The same number text as the boxes beside it in the markup ("NaN", "inf").
  bool first = true;
  for (const LTPoint& p : pts()) {
    for (double v : p) {
      if (!first) out.push_back(',');
      first = false;
      append_fixed3(out, v);
    }
  }
}

std::string LTCurve::get_pts() const {
  std::string out;
  append_pts(out);
  return out;
}

}  // namespace vostrel
