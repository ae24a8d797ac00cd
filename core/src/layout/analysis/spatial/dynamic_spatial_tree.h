// The growing spatial tree of box grouping: built like the static tree over
// the initial boxes, then every new group is inserted into it. Nodes keep
// their index for the life of the tree; nothing is ever removed.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "layout/analysis/spatial/spatial_node.h"

namespace vostrel {

struct DynamicSpatialTree {
  std::vector<SpatialNode> nodes;
  std::vector<std::optional<size_t>> parents;  // in step with `nodes`
  size_t root = 0;
  std::vector<size_t> elem_leaf;  // per element: the leaf holding it

  static DynamicSpatialTree build(const std::vector<SpatialElement>& elements);
  // The same tree as build() over the same elements, taken from the static
  // tree built over them (the same splits) instead of splitting again.
  static DynamicSpatialTree from_static(const std::vector<SpatialNode>& static_nodes,
                                        size_t static_root, size_t element_count);
  static size_t build_range(const std::vector<SpatialElement>& elements,
                            std::vector<size_t> indices, std::vector<SpatialNode>& nodes,
                            std::vector<std::optional<size_t>>& parents,
                            std::optional<size_t> parent);

  // `elements` must already hold the new element at `elem_idx`. Returns the
  // leaf that holds it after the insertion.
  size_t insert(size_t elem_idx, const Box4& bbox, uint64_t py_id,
                const std::vector<SpatialElement>& elements);

  // Whether `node` is the leaf holding `elem` or one of its ancestors.
  bool contains_elem(size_t node, size_t elem) const;

  size_t choose_leaf(const Box4& bbox) const;
  // Splits an over-full leaf into two new leaves; returns (left, right).
  std::pair<size_t, size_t> split_leaf(size_t leaf, const std::vector<SpatialElement>& elements);
  void update_ancestors(size_t node);
  void rebuild_elem_leaf();

 private:
  void record_leaf(size_t elem_idx, size_t leaf);
};

}  // namespace vostrel
