// The static spatial tree of box grouping: a binary tree over element indices,
// built once by median splits, with leaves of at most 8 elements and summary
// statistics in every node. Also the box helpers and the split rule shared
// with the dynamic tree.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "layout/types/lt_component.h"
#include "utils/float_min_max.h"

namespace vostrel {

inline constexpr size_t kSpatialLeafSize = 8;
inline constexpr uint64_t kNoPyId = ~uint64_t{0};

// A real as a signed key ordered by the IEEE 754 total order (negative NaN
// lowest, -0 before +0, positive NaN highest).
inline int64_t f64_total_key(double x) {
  auto k = std::bit_cast<int64_t>(x);
  if (k < 0) k ^= 0x7FFFFFFFFFFFFFFF;
  return k;
}

// (x1 - x0) * (y1 - y0), no clamping. Inline: the grouping loop calls both
// once per pair.
inline double bbox_area(const Box4& b) { return (b[2] - b[0]) * (b[3] - b[1]); }
// Union; a NaN coordinate yields to the other operand.
inline Box4 bbox_union(const Box4& a, const Box4& b) { return box_union(a, b); }
inline double bbox_expand_area(const Box4& node_box, const Box4& b) {
  return bbox_area(bbox_union(node_box, b)) - bbox_area(node_box);
}

// One element of the trees: its box and its creation id.
using SpatialElement = std::pair<Box4, uint64_t>;

struct NodeStats {
  Box4 bbox = kEmptyBox;
  double min_w = 0;
  double min_h = 0;
  double max_area = 0;
  uint64_t min_py_id = kNoPyId;
  uint64_t second_min_py_id = kNoPyId;

  static NodeStats from_bbox_and_id(const Box4& bbox, uint64_t id);
  // Inline: tree building and every insertion merge along whole paths.
  static NodeStats merge(const NodeStats& a, const NodeStats& b);

  bool operator==(const NodeStats&) const = default;
};

inline NodeStats NodeStats::merge(const NodeStats& a, const NodeStats& b) {
  NodeStats s;
  s.bbox = bbox_union(a.bbox, b.bbox);
  s.min_w = float_min(a.min_w, b.min_w);
  s.min_h = float_min(a.min_h, b.min_h);
  s.max_area = float_max(a.max_area, b.max_area);
  // The two smallest of the four ids, without sorting them.
  const uint64_t a_lo = std::min(a.min_py_id, a.second_min_py_id);
  const uint64_t a_hi = std::max(a.min_py_id, a.second_min_py_id);
  const uint64_t b_lo = std::min(b.min_py_id, b.second_min_py_id);
  const uint64_t b_hi = std::max(b.min_py_id, b.second_min_py_id);
  if (a_lo <= b_lo) {
    s.min_py_id = a_lo;
    s.second_min_py_id = std::min(a_hi, b_lo);
  } else {
    s.min_py_id = b_lo;
    s.second_min_py_id = std::min(a_lo, b_hi);
  }
  return s;
}

struct SpatialNode {
  NodeStats stats;
  size_t count = 0;
  std::vector<size_t> element_indices;  // leaves only
  std::optional<size_t> left_child;
  std::optional<size_t> right_child;

  bool is_leaf() const { return !left_child.has_value(); }
  size_t element_count() const { return count; }

  // Builds over elements 0..n-1 (n >= 1); the root is node 0.
  static std::pair<std::vector<SpatialNode>, size_t> build(
      const std::vector<SpatialElement>& elements);
  static size_t build_range(const std::vector<SpatialElement>& elements,
                            std::vector<size_t> indices, std::vector<SpatialNode>& arena);
};

// Statistics of a list of elements, merged in list order.
NodeStats stats_of(const std::vector<SpatialElement>& elements, const std::vector<size_t>& indices);

// The split rule of both trees: stable sort of `indices` by box centre along
// the longer side of `node_box` (x when square, y when a side is NaN), keys
// in total order; the first floor(n/2) go left, the rest right.
std::pair<std::vector<size_t>, std::vector<size_t>> split_indices(
    const std::vector<SpatialElement>& elements, std::vector<size_t> indices,
    const Box4& node_box);

}  // namespace vostrel
