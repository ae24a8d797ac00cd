// A painted path, and the straight segments and rectangles that are kinds of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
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

// The points of a curve, read in place: stored, or the four corners of a
// rectangle made from two of them.
class LTPointsView {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = LTPoint;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = LTPoint;
    Iterator() = default;
    Iterator(const LTPointsView* view, size_t i) : view_(view), i_(i) {}
    LTPoint operator*() const { return (*view_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const LTPointsView* view_ = nullptr;
    size_t i_ = 0;
  };

  // `size` stored points from `data`.
  LTPointsView(const LTPoint* data, size_t size) : data_(data), size_(size) {}
  // The corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) of the first and third
  // corner `c[0]` = (x0, y0) and `c[1]` = (x1, y1).
  static LTPointsView corners(const LTPoint* c) {
    LTPointsView v(c, 4);
    v.corners_ = true;
    return v;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  LTPoint operator[](size_t i) const {
    if (!corners_) return data_[i];
    const LTPoint& a = data_[0];
    const LTPoint& b = data_[1];
    switch (i) {
      case 0:
        return a;
      case 1:
        return {b[0], a[1]};
      case 2:
        return b;
      default:
        return {a[0], b[1]};
    }
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }
  std::vector<LTPoint> to_vector() const { return {begin(), end()}; }

 private:
  const LTPoint* data_;
  size_t size_;
  bool corners_ = false;
};

// A page can hold hundreds of thousands of painted segments, so a curve is
// packed to the size of a character's slot in the item union: a segment's
// two points sit inline, and a painted path that only moves to the first
// point and draws lines through the others (a segment, a rectangle drawn
// with "re") is read from the points instead of being kept twice.
struct LTCurve : HasBBox<LTCurve> {
  LTComponent component = kEmptyComponent;
  double linewidth = 0;
  // Colours, names and dashes are held by handles that copies share: a page
  // holds many painted segments, most of them under a few colours.
  LTColor stroking_color;
  LTColor non_stroking_color;
  SharedValue<LTDashing> dashing_style;
  LTName tag;
  bool stroke : 1 = false;
  bool fill : 1 = false;
  bool evenodd : 1 = false;

  LTCurve() = default;
  LTCurve(const LTCurve& o);
  LTCurve(LTCurve&& o) noexcept;
  LTCurve& operator=(const LTCurve& o);
  LTCurve& operator=(LTCurve&& o) noexcept;
  ~LTCurve() { free_points(); }

  const LTComponent& box() const { return component; }

  // The box is the bounds of `pts` (NaN coordinates yield; no points keeps
  // the empty box).
  static LTCurve create(double linewidth, std::span<const LTPoint> pts, bool stroke, bool fill,
                        bool evenodd, LTColor stroking_color, LTColor non_stroking_color);
  static LTCurve create(double linewidth, std::initializer_list<LTPoint> pts, bool stroke,
                        bool fill, bool evenodd, LTColor stroking_color,
                        LTColor non_stroking_color) {
    return create(linewidth, std::span<const LTPoint>(pts.begin(), pts.size()), stroke, fill,
                  evenodd, std::move(stroking_color), std::move(non_stroking_color));
  }
  static LTCurve create_with_dashing(double linewidth, std::span<const LTPoint> pts, bool stroke,
                                     bool fill, bool evenodd, LTColor stroking_color,
                                     LTColor non_stroking_color, LTPathOps original_path,
                                     SharedValue<LTDashing> dashing_style);

  LTPointsView pts() const {
    if (points_ == kHeapPoints) return {heap_.data, heap_.size};
    if (points_ == kPointsInPath) return {path_.all_points().data(), heap_.size};
    if (points_ == kRectCorners) return LTPointsView::corners(inline_);
    return {inline_, points_};
  }
  // Replaces the points (the box stays as it is); a path read from the old
  // points is kept as it was.
  void set_pts(std::span<const LTPoint> pts);

  // The painted path; absent when none was kept. One read from the points
  // is made afresh on each call.
  LTPathOps original_path() const;
  void set_original_path(LTPathOps path);

  void set_marked_content(std::optional<int32_t> m, LTName t) {
    has_mcid_ = m.has_value();
    mcid_ = m.value_or(0);
    tag = std::move(t);
  }
  std::optional<int32_t> get_mcid() const {
    return has_mcid_ ? std::optional<int32_t>(mcid_) : std::nullopt;
  }
  std::optional<std::string> get_tag() const { return tag.to_optional(); }

  // "x,y,x,y,...", three decimals each.
  std::string get_pts() const;
  // The same, appended to `out`.
  void append_pts(std::string& out) const;

  bool operator==(const LTCurve& o) const;

 private:
  // Beyond two inline points: a block of their own, or the first points of
  // the held path (a rectangle's corners as painted, a polyline's vertices).
  static constexpr uint8_t kHeapPoints = 3;
  static constexpr uint8_t kPointsInPath = 4;
  // Four points that are the corners of an axis-aligned rectangle, as
  // LTPointsView::corners reads them: the first and third kept inline.
  static constexpr uint8_t kRectCorners = 5;
  // The path is held, or is "m" to the first point and "l" to each next one,
  // then "h" for a polygon.
  enum PathKind : uint8_t { kNoPath, kOwnPath, kPointsAsPolyline, kPointsAsPolygon };

  void free_points();
  // Stores `pts` where none are held.
  void set_points_storage(LTPointsView pts);
  void copy_points_from(const LTCurve& o);
  void take_points_from(LTCurve& o);
  // Points read from the path become points of their own.
  void own_points();

  // These share the bytes of the paint flags above.
  bool has_mcid_ : 1 = false;
  uint8_t points_ : 3 = 0;  // inline count, or one of the modes above
  uint8_t path_kind_ : 2 = kNoPath;
  int32_t mcid_ = 0;
  union {
    LTPoint inline_[2];
    struct {
      LTPoint* data;
      size_t size;
    } heap_;
  };
  PackedPath path_;  // the painted path when it is not read from the points
};

// Bounds of points, starting from the empty box.
Box4 bounds_of_points(std::span<const LTPoint> pts);

}  // namespace vostrel
