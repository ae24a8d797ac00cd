// The layout device's own form of a painted path: one operation per segment,
// its letter and its user-space operands (the device applies the ctm).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "interp/device/path_segment.h"

namespace vostrel {

struct PathOp {
  char op = 'h';
  uint8_t count = 0;  // number of operands: 2 for m and l, 6 for c, 0 for h
  std::array<double, 6> operands{};

  std::span<const double> args() const { return {operands.data(), count}; }

  static PathOp make(char op, std::initializer_list<double> values) {
    PathOp p;
    p.op = op;
    for (double v : values) {
      if (p.count == p.operands.size()) break;
      p.operands[p.count++] = v;
    }
    return p;
  }

  bool operator==(const PathOp& o) const {
    if (op != o.op || count != o.count) return false;
    for (uint8_t i = 0; i < count; ++i) {
      if (operands[i] != o.operands[i]) return false;
    }
    return true;
  }
};

// MoveTo -> m (x, y), LineTo -> l (x, y), CurveTo -> c (x1, y1, x2, y2, x3, y3),
// ClosePath -> h (), in order.
std::vector<PathOp> path_segments_to_path_ops(std::span<const PathSegment> path);
// The same into a reused list (cleared first).
void path_segments_to_path_ops(std::span<const PathSegment> path, std::vector<PathOp>& out);

}  // namespace vostrel
