// Whether a painted path can be read back from the points of the item it
// became, so that the item need not keep it: most painted segments,
// rectangles and single Bezier segments are drawn exactly through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "utils/packed_path.h"

namespace vostrel {

enum class PathFromPoints : uint8_t {
  kNo,
  kPolyline,   // "m p0 l p1 ... l pn"
  kPolygon,    // the same, then "h"
  kOneBezier,  // "m p0 c c1 c2 p1": the two control points are kept besides
};

// `op_at(i)` gives operation `i` (< `ops`) as a PackedPath::Op. Points are
// compared to the bit: the path read back is exactly the one painted
// (signed zeros and NaN payloads included).
template <class OpAt>
PathFromPoints path_from_points(std::size_t ops, OpAt&& op_at,
                                std::span<const PackedPath::Point> pts) {
  const auto same = [](const PackedPath::Point& a, const PackedPath::Point& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
  };
  const auto one_point = [&](const PackedPath::Op& op, char command, const PackedPath::Point& p) {
    return op.command == command && op.points.size() == 1 && same(op.points[0], p);
  };
  const std::size_t n = pts.size();
  if (n >= 2 && (ops == n || ops == n + 1)) {
    bool through = true;
    for (std::size_t i = 0; through && i < n; ++i) {
      through = one_point(op_at(i), i == 0 ? 'm' : 'l', pts[i]);
    }
    if (through && ops == n) return PathFromPoints::kPolyline;
    if (through) {
      const PackedPath::Op last = op_at(n);
      if (last.command == 'h' && last.points.empty()) return PathFromPoints::kPolygon;
    }
  }
  if (n == 2 && ops == 2 && one_point(op_at(0), 'm', pts[0])) {
    const PackedPath::Op c = op_at(1);
    if (c.command == 'c' && c.points.size() == 3 && same(c.points[2], pts[1])) {
      return PathFromPoints::kOneBezier;
    }
  }
  return PathFromPoints::kNo;
}

// The same for a held path.
inline PathFromPoints path_from_points(const PackedPath& path,
                                       std::span<const PackedPath::Point> pts) {
  if (!path) return PathFromPoints::kNo;
  return path_from_points(
      path.size(), [&](std::size_t i) { return path[i]; }, pts);
}

}  // namespace vostrel
