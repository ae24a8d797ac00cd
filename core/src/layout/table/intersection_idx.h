// The edges meeting at one intersection point, and the map of points.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "layout/table/key_f64.h"
#include "layout/table/table_ids.h"

namespace vostrel {

// Entry k of `v` and of `h` is one meeting pair; pairs ascend by (v, h).
// An id repeats when its edge meets several edges of the other kind at the
// point; no pair repeats.
struct IntersectionIdx {
  std::vector<VEdgeId> v;
  std::vector<HEdgeId> h;
  bool operator==(const IntersectionIdx&) const = default;
};

// A point (x, y) as a map key: each coordinate with KeyF64's equality.
struct PointKey {
  KeyF64 x;
  KeyF64 y;
  friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
  std::size_t operator()(const PointKey& p) const {
    const std::size_t hx = KeyF64Hash{}(p.x);
    return hx ^ (KeyF64Hash{}(p.y) + 0x9E3779B97F4A7C15ULL + (hx << 6) + (hx >> 2));
  }
};

// Points in the total order of reals: by x, then by y; -0.0 == +0.0 and NaN
// after every number.
struct PointKeyLess {
  bool operator()(const PointKey& a, const PointKey& b) const {
    const KeyF64Less less;
    if (less(a.x, b.x)) return true;
    if (less(b.x, a.x)) return false;
    return less(a.y, b.y);
  }
};

// Point (vertical edge's x0, horizontal edge's top) -> the edges meeting
// there. Iteration order is unspecified.
using IntersectionMap = std::unordered_map<PointKey, IntersectionIdx, PointKeyHash>;

}  // namespace vostrel
