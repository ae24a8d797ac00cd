// A painted path, and the straight segments and rectangles that are kinds of it.
#pragma once

#include <cstdint>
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
  static LTCurve create(double linewidth, std::vector<LTPoint> pts, bool stroke, bool fill,
                        bool evenodd, LTColor stroking_color, LTColor non_stroking_color);
  static LTCurve create_with_dashing(double linewidth, std::vector<LTPoint> pts, bool stroke,
                                     bool fill, bool evenodd, LTColor stroking_color,
                                     LTColor non_stroking_color, LTPathOps original_path,
                                     SharedValue<LTDashing> dashing_style);

  std::span<const LTPoint> pts() const {
    if (points_ == kHeapPoints) return {heap_.data, heap_.size};
    if (points_ == kPointsInPath) return path_.all_points().first(heap_.size);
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

  bool operator==(const LTCurve& o) const;

 private:
  // Beyond two inline points: a block of their own, or the first points of
  // the held path (a rectangle's corners as painted, a polyline's vertices).
  static constexpr uint8_t kHeapPoints = 3;
  static constexpr uint8_t kPointsInPath = 4;
  // The path is held, or is "m" to the first point and "l" to each next one,
  // then "h" for a polygon.
  enum PathKind : uint8_t { kNoPath, kOwnPath, kPointsAsPolyline, kPointsAsPolygon };

  void free_points();
  // Stores `pts` where none are held.
  void set_points_storage(std::span<const LTPoint> pts);
  void copy_points_from(const LTCurve& o);
  void take_points_from(LTCurve& o);
  // Points read from the path become points of their own.
  void own_points();

  // These share the bytes of the paint flags above.
  bool has_mcid_ : 1 = false;
  uint8_t points_ : 3 = 0;  // inline count, kHeapPoints or kPointsInPath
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
