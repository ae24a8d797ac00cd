// PathSegment: one element of the interpreter's current path, in user space as
// the path operators wrote it (the device applies the current matrix itself).
#pragma once

#include <cstdint>

namespace vostrel {

struct PathSegment {
  enum class Kind : uint8_t { MoveTo, LineTo, CurveTo, ClosePath };

  Kind kind = Kind::ClosePath;
  // End point of MoveTo, LineTo and CurveTo.
  double x = 0.0;
  double y = 0.0;
  // Control points of CurveTo.
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  static PathSegment move_to(double x, double y) { return {Kind::MoveTo, x, y, 0, 0, 0, 0}; }
  static PathSegment line_to(double x, double y) { return {Kind::LineTo, x, y, 0, 0, 0, 0}; }
  static PathSegment curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    return {Kind::CurveTo, x3, y3, x1, y1, x2, y2};
  }
  static PathSegment close_path() { return {}; }

  bool operator==(const PathSegment&) const = default;
};

}  // namespace vostrel
