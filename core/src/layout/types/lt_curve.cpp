/*
 * Builds, copies, compares and prints painted paths while storing points and path only once where
 * one can be read from the other. Two tags steer this: points_ tells where the points are, and
 * path_kind_ tells whether the path is held or derived from them. Creation computes the box,
 * stores the points and only then settles the path, because that last step reads the points. As
 * either side may depend on the other, own_points or own_path must detach them before one is
 * replaced.
 */
#include "layout/types/lt_curve.h"

#include <algorithm>
#include <cstring>

#include "utils/number_format.h"

namespace vostrel {

// Each point joins as a box of no size: (1, 5) and (3, 2) give {1, 2, 3, 5}.
Box4 bounds_of_points(std::span<const LTPoint> pts) {
  Box4 b = kEmptyBox;
  for (const auto& p : pts) b = box_union(b, {p[0], p[1], p[0], p[1]});
  return b;
}

LTCurve::LTCurve(const LTCurve& o)
    : component(o.component),
      style(o.style),
      stroke(o.stroke),
      fill(o.fill),
      evenodd(o.evenodd),
      path_kind_(o.path_kind_),
      path_(o.path_) {
  // The union has no initializer above; this call fills it and sets points_.
  copy_points_from(o);
}

LTCurve::LTCurve(LTCurve&& o) noexcept
    : component(o.component),
      style(std::move(o.style)),
      stroke(o.stroke),
      fill(o.fill),
      evenodd(o.evenodd),
      path_kind_(o.path_kind_),
      path_(std::move(o.path_)) {
  take_points_from(o);
}

// The copy is made first, so an allocation that throws leaves this curve unchanged.
LTCurve& LTCurve::operator=(const LTCurve& o) {
  if (this != &o) {
    LTCurve copy(o);
    *this = std::move(copy);
  }
  return *this;
}

LTCurve& LTCurve::operator=(LTCurve&& o) noexcept {
  // Without this check a self-move would free the points and then take them from itself.
  if (this == &o) return *this;
  component = o.component;
  style = std::move(o.style);
  stroke = o.stroke;
  fill = o.fill;
  evenodd = o.evenodd;
  path_kind_ = o.path_kind_;
  path_ = std::move(o.path_);
  // Must come before the take, which overwrites the only pointer to the old block.
  free_points();
  take_points_from(o);
  return *this;
}

// Only the heap mode owns memory. The count drops to zero, so a second call does nothing.
void LTCurve::free_points() {
  if (points_ == kHeapPoints) delete[] heap_.data;
  points_ = 0;
}

void LTCurve::copy_points_from(const LTCurve& o) {
  points_ = 0;
  // A heap block gets a copy of its own, since each curve deletes the block it holds.
  if (o.points_ == kHeapPoints) {
    set_points_storage(o.pts());
    return;
  }
  // Inline points (and a Bezier segment's control points after them), or
  // the count of points read from the path block shared with `o`.
  std::memcpy(inline_, o.inline_, sizeof inline_);
  points_ = o.points_;
}

void LTCurve::take_points_from(LTCurve& o) {
  points_ = o.points_;
  if (o.points_ == kHeapPoints) {
    // The block changes owner here; clearing o.points_ below keeps the other destructor from
    // deleting it.
    heap_ = o.heap_;
  } else {
    std::memcpy(inline_, o.inline_, sizeof inline_);
  }
  // The moved-from curve has no points, and so no path read from them.
  o.points_ = 0;
  // A held path does not depend on the points, so its kind stays.
  if (o.path_kind_ != kOwnPath) o.path_kind_ = kNoPath;
}

void LTCurve::set_points_storage(LTPointsView pts) {
  // Called with no points held.
  if (pts.size() <= kInlinePoints) {
    std::copy(pts.begin(), pts.end(), inline_);
    points_ = static_cast<uint8_t>(pts.size());
    return;
  }
  LTPoint* data = new LTPoint[pts.size()];
  std::copy(pts.begin(), pts.end(), data);
  heap_ = {data, pts.size()};
  // Inline counts stop at 4, so the value 5 is free to mean a heap block and not five points.
  points_ = kHeapPoints;
}

void LTCurve::own_points() {
  if (points_ != kPointsInPath) return;
  // The view is taken before the mode is cleared, because pts() chooses its source by points_. It
  // looks into path_, which stays alive during the copy.
  const LTPointsView p = pts();
  points_ = 0;
  set_points_storage(p);
}

void LTCurve::own_path() {
  if (path_kind_ == kPointsAsPolyline || path_kind_ == kPointsAsPolygon ||
      path_kind_ == kOneBezier) {
    // Built while path_kind_ still names the derived form; changing the kind first would return
    // the held path_ instead.
    path_ = original_path();
    path_kind_ = kOwnPath;
  }
}

void LTCurve::set_pts(std::span<const LTPoint> pts) {
  // A derived path would otherwise follow the new points.
  own_path();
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
      // Room for operators, then points: a polygon of 4 points takes 5 operators (m, l, l, l, h)
      // and 4 points.
      PackedPath::Builder b(p.size() + (close ? 1 : 0), p.size());
      for (size_t i = 0; i < p.size(); ++i) {
        b.add_op(i == 0 ? 'm' : 'l');
        b.add_point(p[i]);
      }
      if (close) b.add_op('h');
      return b.finish();
    }
    // The end point is stored second but written last: inline points A, B, C, D give "m" A, then
    // "c" C D B.
    case kOneBezier: {
      PackedPath::Builder b(2, 4);
      b.add_op('m');
      b.add_point(inline_[0]);
      b.add_op('c');
      b.add_point(inline_[2]);
      b.add_point(inline_[3]);
      b.add_point(inline_[1]);
      return b.finish();
    }
    default:
      return {};
  }
}

void LTCurve::set_path_from_points(PathFromPoints kind, const LTPoint& c1, const LTPoint& c2) {
  // The points must not be in path_ at this stage, or they would be lost with it. Both callers see
  // to that.
  path_.reset();
  switch (kind) {
    case PathFromPoints::kPolyline:
      path_kind_ = kPointsAsPolyline;
      break;
    case PathFromPoints::kPolygon:
      path_kind_ = kPointsAsPolygon;
      break;
    case PathFromPoints::kOneBezier:
      // Only two points can be the ends of one segment; for any other count
      // the control points would overwrite points, so no path is kept.
      if (points_ != 2) {
        path_kind_ = kNoPath;
        break;
      }
      // Two points, so inline: the control points go after them.
      inline_[2] = c1;
      inline_[3] = c2;
      path_kind_ = kOneBezier;
      break;
    case PathFromPoints::kNo:
      path_kind_ = kNoPath;
      break;
  }
}

void LTCurve::set_original_path(LTPathOps path) {
  // The points may lie in the path that is about to be replaced.
  own_points();
  const LTPointsView p = pts();
  const PathFromPoints from = path_from_points(path, {p.begin(), p.size()});
  if (from != PathFromPoints::kNo) {
    const bool bezier = from == PathFromPoints::kOneBezier;
    set_path_from_points(from, bezier ? path[1].points[0] : LTPoint{},
                         bezier ? path[1].points[1] : LTPoint{});
    return;
  }
  // Tested before the move on the next line takes the path's content.
  path_kind_ = path ? kOwnPath : kNoPath;
  path_ = std::move(path);
  // Points that open the path are read from it.
  const std::span<const LTPoint> painted = path_.all_points();
  // With 6 heap points and a path of 9 whose first 6 match, the block is freed and pts() reads
  // those 6 from path_. The comparison is by bytes, so 0.0 against -0.0 keeps the separate block.
  // Inline points are left alone, as they cost no allocation.
  if (points_ == kHeapPoints && painted.size() >= heap_.size &&
      std::memcmp(painted.data(), heap_.data, heap_.size * sizeof(LTPoint)) == 0) {
    const size_t count = p.size();
    free_points();
    // Only the size is used in this mode; pts() takes the address from path_ on each call.
    heap_ = {nullptr, count};
    points_ = kPointsInPath;
  }
}

// Compares what the curves describe, not how they store it: a derived path equals a held one with
// the same content. The paths come last because deriving them builds new ones.
bool LTCurve::operator==(const LTCurve& o) const {
  const LTPointsView a = pts();
  const LTPointsView b = o.pts();
  // Field by field: a NaN line width is unequal to itself even when shared.
  return component == o.component && linewidth() == o.linewidth() &&
         stroking_color() == o.stroking_color() && non_stroking_color() == o.non_stroking_color() &&
         dashing_style() == o.dashing_style() && tag() == o.tag() && stroke == o.stroke &&
         fill == o.fill && evenodd == o.evenodd && get_mcid() == o.get_mcid() &&
         std::equal(a.begin(), a.end(), b.begin(), b.end()) && original_path() == o.original_path();
}

LTCurve LTCurve::create(double linewidth, std::span<const LTPoint> pts, bool stroke, bool fill,
                        bool evenodd, LTColor stroking_color, LTColor non_stroking_color) {
  LTPathStyle::Fields f;
  f.linewidth = linewidth;
  f.stroking_color = std::move(stroking_color);
  f.non_stroking_color = std::move(non_stroking_color);
  // The empty path means that original_path() will be absent.
  return create_styled(pts, stroke, fill, evenodd, LTPathStyle(std::move(f)), {});
}

LTCurve LTCurve::create_with_dashing(double linewidth, std::span<const LTPoint> pts, bool stroke,
                                     bool fill, bool evenodd, LTColor stroking_color,
                                     LTColor non_stroking_color, LTPathOps original_path,
                                     SharedValue<LTDashing> dashing_style) {
  LTPathStyle::Fields f;
  f.linewidth = linewidth;
  f.stroking_color = std::move(stroking_color);
  f.non_stroking_color = std::move(non_stroking_color);
  f.dashing_style = std::move(dashing_style);
  return create_styled(pts, stroke, fill, evenodd, LTPathStyle(std::move(f)),
                       std::move(original_path));
}

LTCurve LTCurve::create_styled(std::span<const LTPoint> pts, bool stroke, bool fill, bool evenodd,
                               LTPathStyle style, LTPathOps original_path,
                               PathFromPoints from_points, const std::array<LTPoint, 2>& control) {
  LTCurve c;
  c.assign_styled(pts, stroke, fill, evenodd, std::move(style), std::move(original_path),
                  from_points, control);
  return c;
}

// The curve must hold no points yet, since storing new ones does not free old ones.
void LTCurve::assign_styled(std::span<const LTPoint> pts, bool stroke, bool fill, bool evenodd,
                            LTPathStyle style, LTPathOps original_path,
                            PathFromPoints from_points, const std::array<LTPoint, 2>& control) {
  // Control points are not counted, so a Bezier segment can bulge out of its box.
  component = LTComponent::from_box(bounds_of_points(pts));
  set_points_storage({pts.data(), pts.size()});
  this->style = std::move(style);
  this->stroke = stroke;
  this->fill = fill;
  this->evenodd = evenodd;
  // A path that is present wins over from_points.
  if (original_path) {
    set_original_path(std::move(original_path));
  } else if (from_points != PathFromPoints::kNo) {
    set_path_from_points(from_points, control[0], control[1]);
  }
}

// Points (1, 2) and (3, 4) give "1.000,2.000,3.000,4.000". Text already in `out` gets no comma
// after it, and a curve without points adds nothing.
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
