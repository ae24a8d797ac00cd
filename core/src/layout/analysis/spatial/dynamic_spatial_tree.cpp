/*
 * Keeps a binary tree of element boxes that can grow, with the merged stats of everything below a
 * node stored in that node. Building splits index lists top-down until they fit in a leaf, while
 * an insertion walks down to one leaf, splits it if it is over-full, and then refreshes the stats
 * up to the root. Nodes refer to each other by index into one vector, and the parent links and the
 * element-to-leaf table must change together with it, since the ancestor test climbs through both.
 */
#include "layout/analysis/spatial/dynamic_spatial_tree.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vostrel {

// Appends the subtree in preorder, so a parent's index is always below its children's: if the root
// at 0 has a leaf on its left, that leaf is 1 and the right child is 2. An empty index list
// throws, so both sides of every split must hold an element.
size_t DynamicSpatialTree::build_range(const std::vector<SpatialElement>& elements,
                                       std::vector<size_t> indices,
                                       std::vector<SpatialNode>& nodes,
                                       std::vector<std::optional<size_t>>& parents,
                                       std::optional<size_t> parent) {
  if (indices.empty()) throw std::logic_error("spatial tree built over no elements");
  SpatialNode node;
  node.stats = stats_of(elements, indices);
  node.count = indices.size();
  if (indices.size() <= kSpatialLeafSize) {
    node.element_indices = std::move(indices);
    nodes.push_back(std::move(node));
    parents.push_back(parent);
    return nodes.size() - 1;
  }
  // The box is copied out because the node is moved into the vector next, and the recursion may
  // reallocate that vector. For the same reason the parent is reached by its index p afterwards.
  const Box4 box = node.stats.bbox;
  nodes.push_back(std::move(node));
  parents.push_back(parent);
  const size_t p = nodes.size() - 1;
  auto [left, right] = split_indices(elements, std::move(indices), box);
  const size_t l = build_range(elements, std::move(left), nodes, parents, p);
  const size_t r = build_range(elements, std::move(right), nodes, parents, p);
  nodes[p].left_child = l;
  nodes[p].right_child = r;
  nodes[p].count = nodes[l].count + nodes[r].count;
  nodes[p].stats = NodeStats::merge(nodes[l].stats, nodes[r].stats);
  return p;
}

DynamicSpatialTree DynamicSpatialTree::build(const std::vector<SpatialElement>& elements) {
  DynamicSpatialTree t;
  std::vector<size_t> indices(elements.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  t.root = build_range(elements, std::move(indices), t.nodes, t.parents, std::nullopt);
  t.elem_leaf.assign(elements.size(), 0);
  t.rebuild_elem_leaf();
  return t;
}

DynamicSpatialTree DynamicSpatialTree::from_static(const std::vector<SpatialNode>& static_nodes,
                                                   size_t static_root, size_t element_count) {
  DynamicSpatialTree t;
  // Each insertion adds at most two nodes: room for them all up front, so
  // the nodes (and their element lists) are never moved.
  t.nodes.reserve(static_nodes.size() + 2 * element_count);
  t.nodes.assign(static_nodes.begin(), static_nodes.end());
  t.root = static_root;
  // Matches the capacity of the node vector, as every node added later also adds one parent entry.
  t.parents.reserve(t.nodes.capacity());
  t.parents.assign(t.nodes.size(), std::nullopt);
  // Children come after their parent, so going backwards meets them first.
  // An inner node's stats are its children's merged, as build() makes them;
  // the static tree's are merged over the element list, which can differ in
  // the sign of a zero or a NaN's payload.
  for (size_t i = t.nodes.size(); i-- > 0;) {
    SpatialNode& node = t.nodes[i];
    if (node.is_leaf()) continue;
    const size_t l = *node.left_child;
    const size_t r = *node.right_child;
    // The backward pass relies on this order: with children 1 and 2 under node 0, both are final
    // before node 0 merges them.
    if (l <= i || r <= i) throw std::logic_error("spatial tree child before its parent");
    t.parents[l] = i;
    t.parents[r] = i;
    node.stats = NodeStats::merge(t.nodes[l].stats, t.nodes[r].stats);
  }
  t.elem_leaf.assign(element_count, 0);
  t.rebuild_elem_leaf();
  return t;
}

// The table must already have its full size, because element indices beyond it are skipped here,
// not appended.
void DynamicSpatialTree::rebuild_elem_leaf() {
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!nodes[n].is_leaf()) continue;
    for (size_t e : nodes[n].element_indices) {
      if (e < elem_leaf.size()) elem_leaf[e] = n;
    }
  }
}

// The table grows by one at most: with 10 entries, index 9 is overwritten, 10 is appended and 11
// throws.
void DynamicSpatialTree::record_leaf(size_t elem_idx, size_t leaf) {
  if (elem_idx < elem_leaf.size()) {
    elem_leaf[elem_idx] = leaf;
  } else if (elem_idx == elem_leaf.size()) {
    elem_leaf.push_back(leaf);
  } else {
    throw std::logic_error("element inserted out of order into the spatial tree");
  }
}

// Goes down to the child whose box needs the least extra area. Growths of 4 left and 3 right go
// right, a tie goes left, and a NaN on either side goes right, so the choice is always defined.
size_t DynamicSpatialTree::choose_leaf(const Box4& bbox) const {
  size_t cur = root;
  while (!nodes[cur].is_leaf()) {
    const size_t l = *nodes[cur].left_child;
    const size_t r = *nodes[cur].right_child;
    const double el = bbox_expand_area(nodes[l].stats.bbox, bbox);
    const double er = bbox_expand_area(nodes[r].stats.bbox, bbox);
    cur = (er < el || std::isnan(el) || std::isnan(er)) ? r : l;
  }
  return cur;
}

// The old leaf keeps its index and becomes the inner node above the two new leaves, so its own
// parent link stays valid. Its stats are recomputed from the elements, which is why the newly
// inserted one must already be in the list passed in.
std::pair<size_t, size_t> DynamicSpatialTree::split_leaf(
    size_t leaf, const std::vector<SpatialElement>& elements) {
  std::vector<size_t> list = std::move(nodes[leaf].element_indices);
  nodes[leaf].element_indices.clear();
  const Box4 box = nodes[leaf].stats.bbox;
  auto [left, right] = split_indices(elements, std::move(list), box);

  SpatialNode ln;
  ln.stats = stats_of(elements, left);
  ln.count = left.size();
  ln.element_indices = std::move(left);
  nodes.push_back(std::move(ln));
  parents.push_back(leaf);
  const size_t l = nodes.size() - 1;

  SpatialNode rn;
  rn.stats = stats_of(elements, right);
  rn.count = right.size();
  rn.element_indices = std::move(right);
  nodes.push_back(std::move(rn));
  parents.push_back(leaf);
  const size_t r = nodes.size() - 1;

  nodes[leaf].left_child = l;
  nodes[leaf].right_child = r;
  nodes[leaf].stats = NodeStats::merge(nodes[l].stats, nodes[r].stats);
  nodes[leaf].count = nodes[l].count + nodes[r].count;
  for (size_t e : nodes[l].element_indices) record_leaf(e, l);
  for (size_t e : nodes[r].element_indices) record_leaf(e, r);
  return {l, r};
}

// Starts at the parent, so the given node's own stats and count must be up to date before the
// call.
void DynamicSpatialTree::update_ancestors(size_t node) {
  std::optional<size_t> cur = parents[node];
  while (cur) {
    SpatialNode& n = nodes[*cur];
    const SpatialNode& l = nodes[*n.left_child];
    const SpatialNode& r = nodes[*n.right_child];
    n.stats = NodeStats::merge(l.stats, r.stats);
    n.count = l.count + r.count;
    cur = parents[*cur];
  }
}

size_t DynamicSpatialTree::insert(size_t elem_idx, const Box4& bbox, uint64_t py_id,
                                  const std::vector<SpatialElement>& elements) {
  if (nodes.empty()) {
    SpatialNode leaf;
    leaf.stats = NodeStats::from_bbox_and_id(bbox, py_id);
    leaf.count = 1;
    leaf.element_indices = {elem_idx};
    nodes.push_back(std::move(leaf));
    parents.push_back(std::nullopt);
    root = 0;
    record_leaf(elem_idx, 0);
    return 0;
  }
  const size_t leaf = choose_leaf(bbox);
  SpatialNode& n = nodes[leaf];
  n.element_indices.push_back(elem_idx);
  n.count = n.element_indices.size();
  n.stats = NodeStats::merge(n.stats, NodeStats::from_bbox_and_id(bbox, py_id));
  size_t target = leaf;
  // The reference n must not be used after the split, which appends nodes and may move them.
  if (n.element_indices.size() > kSpatialLeafSize) {
    auto [l, r] = split_leaf(leaf, elements);
    const auto& li = nodes[l].element_indices;
    target = std::find(li.begin(), li.end(), elem_idx) != li.end() ? l : r;
  }
  record_leaf(elem_idx, target);
  // After a split the first ancestor refreshed is the former leaf itself, then the nodes above it.
  update_ancestors(target);
  return target;
}

// Climbs the parent links from the element's leaf, so the cost is the depth of the tree and not
// the size of the subtree. An element not yet recorded gives false.
bool DynamicSpatialTree::contains_elem(size_t node, size_t elem) const {
  if (elem >= elem_leaf.size()) return false;
  std::optional<size_t> cur = elem_leaf[elem];
  while (cur) {
    if (*cur == node) return true;
    cur = parents[*cur];
  }
  return false;
}

}  // namespace vostrel
