#include "layout/analysis/spatial/spatial_node.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace vostrel {

double bbox_expand_area(const Box4& node_box, const Box4& b) {
  return bbox_area(bbox_union(node_box, b)) - bbox_area(node_box);
}

NodeStats NodeStats::from_bbox_and_id(const Box4& bbox, uint64_t id) {
  NodeStats s;
  s.bbox = bbox;
  s.min_w = bbox[2] - bbox[0];
  s.min_h = bbox[3] - bbox[1];
  s.max_area = s.min_w * s.min_h;
  s.min_py_id = id;
  s.second_min_py_id = kNoPyId;
  return s;
}

NodeStats NodeStats::merge(const NodeStats& a, const NodeStats& b) {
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

NodeStats stats_of(const std::vector<SpatialElement>& elements,
                   const std::vector<size_t>& indices) {
  NodeStats s;
  bool first = true;
  for (size_t i : indices) {
    const auto& [box, id] = elements.at(i);
    const NodeStats one = NodeStats::from_bbox_and_id(box, id);
    s = first ? one : NodeStats::merge(s, one);
    first = false;
  }
  return s;
}

std::pair<std::vector<size_t>, std::vector<size_t>> split_indices(
    const std::vector<SpatialElement>& elements, std::vector<size_t> indices,
    const Box4& node_box) {
  const double w = node_box[2] - node_box[0];
  const double h = node_box[3] - node_box[1];
  const bool on_x = w >= h;  // false for NaN
  std::vector<std::pair<int64_t, size_t>> keyed;
  keyed.reserve(indices.size());
  for (size_t i : indices) {
    const Box4& b = elements.at(i).first;
    const double c = on_x ? (b[0] + b[2]) * 0.5 : (b[1] + b[3]) * 0.5;
    keyed.emplace_back(f64_total_key(c), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const size_t mid = keyed.size() / 2;
  std::pair<std::vector<size_t>, std::vector<size_t>> halves;
  halves.first.reserve(mid);
  halves.second.reserve(keyed.size() - mid);
  for (size_t k = 0; k < keyed.size(); ++k) {
    (k < mid ? halves.first : halves.second).push_back(keyed[k].second);
  }
  return halves;
}

size_t SpatialNode::build_range(const std::vector<SpatialElement>& elements,
                                std::vector<size_t> indices, std::vector<SpatialNode>& arena) {
  // Recursion depth is about log2(n / 8): every level halves the list.
  if (indices.empty()) throw std::logic_error("spatial tree built over no elements");
  SpatialNode node;
  node.stats = stats_of(elements, indices);
  node.count = indices.size();
  if (indices.size() <= kSpatialLeafSize) {
    node.element_indices = std::move(indices);
    arena.push_back(std::move(node));
    return arena.size() - 1;
  }
  const Box4 box = node.stats.bbox;
  arena.push_back(std::move(node));
  const size_t p = arena.size() - 1;
  auto [left, right] = split_indices(elements, std::move(indices), box);
  const size_t l = build_range(elements, std::move(left), arena);
  const size_t r = build_range(elements, std::move(right), arena);
  arena[p].left_child = l;
  arena[p].right_child = r;
  arena[p].count = arena[l].count + arena[r].count;
  return p;
}

std::pair<std::vector<SpatialNode>, size_t> SpatialNode::build(
    const std::vector<SpatialElement>& elements) {
  std::vector<size_t> indices(elements.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  std::vector<SpatialNode> arena;
  arena.reserve(2 * (elements.size() / 4 + 1));
  const size_t root = build_range(elements, std::move(indices), arena);
  return {std::move(arena), root};
}

}  // namespace vostrel
