// A painted path, and the straight segments and rectangles that are kinds of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "layout/types/lt_color.h"
#include "layout/types/lt_component.h"
#include "layout/types/lt_name.h"
#include "layout/types/lt_path_style.h"
#include "layout/types/shared_value.h"
#include "utils/packed_path.h"
#include "utils/path_from_points.h"

namespace vostrel {

// One path operator as painted: its letter and its points.
using LTPathOp = PackedPath::ListOp;
// The painted path, as the page device built it.
using LTPathOps = PackedPath;

// The points of a curve, read in place.
class LTPointsView {
 public:
  using Iterator = const LTPoint*;

  LTPointsView(const LTPoint* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const LTPoint& operator[](size_t i) const { return data_[i]; }
  Iterator begin() const { return data_; }
  Iterator end() const { return data_ + size_; }
  std::vector<LTPoint> to_vector() const { return {begin(), end()}; }

 private:
  const LTPoint* data_;
  size_t size_;
};

// A page can hold hundreds of thousands of painted segments, so a curve is
// packed to the size of a character's slot in the item union: what it shares
// with the paths painted in the same state is one shared style, up to four
// points sit inline, and a painted path that goes through exactly those
// points (a segment, a rectangle drawn with "re", one Bezier segment) is
// read from them instead of being kept twice.
struct LTCurve : HasBBox<LTCurve> {
  LTComponent component = kEmptyComponent;
  // Line width, colours, dash pattern and marked content.
  LTPathStyle style;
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

  double linewidth() const { return style->linewidth; }
  const LTColor& stroking_color() const { return style->stroking_color; }
  const LTColor& non_stroking_color() const { return style->non_stroking_color; }
  const SharedValue<LTDashing>& dashing_style() const { return style->dashing_style; }
  const LTName& tag() const { return style->tag; }
  std::optional<int32_t> get_mcid() const { return style->mcid; }
  std::optional<std::string> get_tag() const { return style->tag.to_optional(); }

  void set_linewidth(double v) {
    style.modify([&](LTPathStyle::Fields& f) { f.linewidth = v; });
  }
  void set_stroking_color(LTColor v) {
    style.modify([&](LTPathStyle::Fields& f) { f.stroking_color = std::move(v); });
  }
  void set_non_stroking_color(LTColor v) {
    style.modify([&](LTPathStyle::Fields& f) { f.non_stroking_color = std::move(v); });
  }
  void set_dashing_style(SharedValue<LTDashing> v) {
    style.modify([&](LTPathStyle::Fields& f) { f.dashing_style = std::move(v); });
  }
  void set_marked_content(std::optional<int32_t> m, LTName t) {
    style.modify([&](LTPathStyle::Fields& f) {
      f.mcid = m;
      f.tag = std::move(t);
    });
  }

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
  // With a style made beforehand, which curves painted alike can share; the
  // painted path is kept when present, or is the one `from_points` reads
  // from `pts` (and `control`, for one Bezier segment).
  static LTCurve create_styled(std::span<const LTPoint> pts, bool stroke, bool fill, bool evenodd,
                               LTPathStyle style, LTPathOps original_path,
                               PathFromPoints from_points = PathFromPoints::kNo,
                               const std::array<LTPoint, 2>& control = {});
  // The same, made in a curve that holds nothing yet (made by default), so a
  // list can build its items where they stay.
  void assign_styled(std::span<const LTPoint> pts, bool stroke, bool fill, bool evenodd,
                     LTPathStyle style, LTPathOps original_path,
                     PathFromPoints from_points = PathFromPoints::kNo,
                     const std::array<LTPoint, 2>& control = {});

  LTPointsView pts() const {
    if (points_ == kHeapPoints) return {heap_.data, heap_.size};
    if (points_ == kPointsInPath) return {path_.all_points().data(), heap_.size};
    return {inline_, points_};
  }
  // Replaces the points (the box stays as it is); a path read from the old
  // points is kept as it was.
  void set_pts(std::span<const LTPoint> pts);

  // The painted path; absent when none was kept. One read from the points
  // is made afresh on each call.
  LTPathOps original_path() const;
  void set_original_path(LTPathOps path);

  // "x,y,x,y,...", three decimals each.
  std::string get_pts() const;
  // The same, appended to `out`.
  void append_pts(std::string& out) const;

  bool operator==(const LTCurve& o) const;

 private:
  // Up to four points inline; beyond, a block of their own, or the first
  // points of the held path (a polyline's vertices).
  static constexpr uint8_t kInlinePoints = 4;
  static constexpr uint8_t kHeapPoints = 5;
  static constexpr uint8_t kPointsInPath = 6;
  // The path is held, or is read from the points: "m" to the first and "l"
  // to each next one, then "h" for a polygon; or "m" to the first and one
  // "c" to the second, its two control points inline after them.
  enum PathKind : uint8_t { kNoPath, kOwnPath, kPointsAsPolyline, kPointsAsPolygon, kOneBezier };

  void free_points();
  // Stores `pts` where none are held.
  void set_points_storage(LTPointsView pts);
  void copy_points_from(const LTCurve& o);
  void take_points_from(LTCurve& o);
  // Points read from the path become points of their own.
  void own_points();
  // The painted path is the one `kind` reads from the points.
  void set_path_from_points(PathFromPoints kind, const LTPoint& c1, const LTPoint& c2);
  // The path is held in `path_` from here on.
  void own_path();

  // These share the bytes of the paint flags above.
  uint8_t points_ : 3 = 0;  // inline count, or one of the modes above
  uint8_t path_kind_ : 3 = kNoPath;
  union {
    LTPoint inline_[kInlinePoints];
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
