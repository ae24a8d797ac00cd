#include "layout/analysis/spatial/spatial_node.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace vostrel {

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

namespace {

// Puts order[0..n) in the order of the split rule: by box centre along the
// longer side of `node_box`, equal keys keeping their order (sorted by key,
// then by place, which no sort can reorder: no temporary buffer as a stable
// sort takes).
struct CentreKey {
  int64_t key;
  uint32_t place;
  bool operator<(const CentreKey& o) const { return key != o.key ? key < o.key : place < o.place; }
};

void sort_by_centre(const std::vector<SpatialElement>& elements, size_t* order, size_t n,
                    const Box4& node_box, std::vector<CentreKey>& keys,
                    std::vector<size_t>& moved) {
  const double w = node_box[2] - node_box[0];
  const double h = node_box[3] - node_box[1];
  const bool on_x = w >= h;  // false for NaN
  keys.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Box4& b = elements[order[k]].first;
    const double c = on_x ? (b[0] + b[2]) * 0.5 : (b[1] + b[3]) * 0.5;
    keys[k] = CentreKey{f64_total_key(c), static_cast<uint32_t>(k)};
  }
  std::sort(keys.begin(), keys.end());
  moved.assign(order, order + n);
  for (size_t k = 0; k < n; ++k) order[k] = moved[keys[k].place];
}

// The tree over order[0..n), nodes in preorder: each node's statistics are
// merged in its list's order, and a node's list is its parent's, sorted by
// the split rule, cut in two.
class TreeBuilder {
 public:
  TreeBuilder(const std::vector<SpatialElement>& elements, std::vector<SpatialNode>& arena)
      : elements_(elements), arena_(arena) {}

  // Recursion depth is about log2(n / 8): every level halves the list.
  size_t build(size_t* order, size_t n) {
    if (n == 0) throw std::logic_error("spatial tree built over no elements");
    SpatialNode node;
    for (size_t k = 0; k < n; ++k) {
      const auto& [box, id] = elements_.at(order[k]);
      const NodeStats one = NodeStats::from_bbox_and_id(box, id);
      node.stats = k == 0 ? one : NodeStats::merge(node.stats, one);
    }
    node.count = n;
    if (n <= kSpatialLeafSize) {
      node.element_indices.assign(order, order + n);
      arena_.push_back(std::move(node));
      return arena_.size() - 1;
    }
    const Box4 box = node.stats.bbox;
    arena_.push_back(std::move(node));
    const size_t p = arena_.size() - 1;
    sort_by_centre(elements_, order, n, box, keys_, moved_);
    const size_t mid = n / 2;
    const size_t l = build(order, mid);
    const size_t r = build(order + mid, n - mid);
    arena_[p].left_child = l;
    arena_[p].right_child = r;
    arena_[p].count = arena_[l].count + arena_[r].count;
    return p;
  }

 private:
  const std::vector<SpatialElement>& elements_;
  std::vector<SpatialNode>& arena_;
  std::vector<CentreKey> keys_;
  std::vector<size_t> moved_;
};

}  // namespace

std::pair<std::vector<size_t>, std::vector<size_t>> split_indices(
    const std::vector<SpatialElement>& elements, std::vector<size_t> indices,
    const Box4& node_box) {
  for (size_t i : indices) (void)elements.at(i);
  std::vector<CentreKey> keys;
  std::vector<size_t> moved;
  sort_by_centre(elements, indices.data(), indices.size(), node_box, keys, moved);
  const size_t mid = indices.size() / 2;
  std::vector<size_t> right(indices.begin() + static_cast<std::ptrdiff_t>(mid), indices.end());
  indices.resize(mid);
  return {std::move(indices), std::move(right)};
}

size_t SpatialNode::build_range(const std::vector<SpatialElement>& elements,
                                std::vector<size_t> indices, std::vector<SpatialNode>& arena) {
  return TreeBuilder(elements, arena).build(indices.data(), indices.size());
}

std::pair<std::vector<SpatialNode>, size_t> SpatialNode::build(
    const std::vector<SpatialElement>& elements) {
  std::vector<size_t> order(elements.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<SpatialNode> arena;
  arena.reserve(2 * (elements.size() / 4 + 1));
  const size_t root = TreeBuilder(elements, arena).build(order.data(), order.size());
  return {std::move(arena), root};
}

}  // namespace vostrel
