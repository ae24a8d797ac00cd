// A table line given by the caller. A list of them serves one direction, and
// each line adds only edges of that direction.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/edge_obj.h"
#include "utils/matrix.h"

namespace vostrel {

struct ExplicitLine {
  // A line across the page box at this x (vertical list) or y (horizontal list).
  struct Coord {
    double value = 0;
    bool operator==(const Coord&) const = default;
  };
  // The edge itself, when its orientation is the list's.
  struct Edge {
    EdgeObj edge;
    bool operator==(const Edge&) const = default;
  };
  // The rectangle's sides of the list's direction.
  struct Rect {
    BBox box;
    bool operator==(const Rect&) const = default;
  };
  // The polyline's segments of the list's direction.
  struct Curve {
    std::vector<Point> points;
    bool operator==(const Curve&) const = default;
  };

  std::variant<Coord, Edge, Rect, Curve> value;

  static ExplicitLine coord(double v) { return ExplicitLine{Coord{v}}; }
  static ExplicitLine edge(EdgeObj e) { return ExplicitLine{Edge{std::move(e)}}; }
  static ExplicitLine rect(BBox b) { return ExplicitLine{Rect{b}}; }
  static ExplicitLine curve(std::vector<Point> pts) { return ExplicitLine{Curve{std::move(pts)}}; }

  bool operator==(const ExplicitLine&) const = default;
};

}  // namespace vostrel
