// Hierarchical grouping of the text boxes of a page: the closest pair of live
// elements (boxes and groups made so far) is merged next, found by a
// best-first search over pairs of spatial-tree nodes instead of all n^2 pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "layout/analysis/spatial/dynamic_spatial_tree.h"
#include "layout/analysis/spatial/spatial_node.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_text_group.h"

namespace vostrel {

// Lower bound of the merge distance of any element pair below nodes a and b.
int64_t calc_dist_lower_bound(const NodeStats& a, const NodeStats& b);

// The grouping's item in its plane: an element's box and its index.
struct PlaneElem {
  Box4 bbox;
  size_t idx = 0;
};

enum class TreeKind : uint8_t { Initial = 0, Dynamic = 1 };

struct PairModeInitialIJ {};
struct PairModeGroupOther {
  uint64_t group_id = 0;
  size_t group_idx = 0;
};
using PairMode = std::variant<PairModeInitialIJ, PairModeGroupOther>;

struct FrontierEntry {
  int64_t lb_dist = 0;
  uint64_t lb_id1 = 0;
  uint64_t lb_id2 = 0;
  size_t node_a = 0;
  size_t node_b = 0;
  PairMode mode;
  TreeKind tree = TreeKind::Initial;

  static std::optional<FrontierEntry> new_initial(int64_t lb, const NodeStats& a,
                                                  const NodeStats& b, size_t node_a,
                                                  size_t node_b);
  static FrontierEntry new_group_other(int64_t lb, uint64_t group_id, size_t group_idx,
                                       const NodeStats& other, size_t node_a, size_t node_b);
};

struct GroupHeapEntry {
  bool skip_isany = false;
  int64_t dist = 0;
  uint64_t id1 = 0;
  uint64_t id2 = 0;
  size_t elem1_idx = 0;
  size_t elem2_idx = 0;
};

struct BestEntryKey {
  bool skip;
  int64_t dist;
  uint64_t id1;
  uint64_t id2;
  auto operator<=>(const BestEntryKey&) const = default;
};

struct BestEntry {
  std::variant<FrontierEntry, GroupHeapEntry> v;
  // Cached at construction: heap comparisons dominate the grouping's time.
  BestEntryKey key{};

  BestEntry() = default;
  explicit BestEntry(const FrontierEntry& f)
      : v(f), key{false, f.lb_dist, f.lb_id1, f.lb_id2} {}
  explicit BestEntry(const GroupHeapEntry& p)
      : v(p), key{p.skip_isany, p.dist, p.id1, p.id2} {}

  bool is_frontier() const { return v.index() == 0; }
  const BestEntryKey& key_parts() const { return key; }
};

// Heap order: the smallest key first; at equal keys a frontier entry first.
struct BestEntryLater {
  bool operator()(const BestEntry& a, const BestEntry& b) const;
};

struct FrontierBestParams {
  const std::vector<SpatialNode>& initial_nodes;
  const DynamicSpatialTree& dynamic_tree;
  const std::vector<Box4>& bboxes;
  const std::vector<double>& areas;
  const std::vector<uint64_t>& py_ids;
  const std::vector<uint8_t>& done;
  std::vector<BestEntry>& best_heap;  // a binary heap under BestEntryLater
};

void expand_frontier_best(const FrontierEntry& entry, FrontierBestParams& params);

// Runs the grouping on the elements (consumed); the result is one group for
// two or more elements, the single element wrapped in a group for one, and
// nothing for none.
std::vector<LTTextGroup> group_textboxes_exact_impl(std::vector<TextGroupElement> elements);

// The page's boxes, in the order line grouping produced them. The parameters
// are not read.
std::vector<LTTextGroup> group_textboxes_exact_owned(const LAParams& laparams,
                                                     std::vector<TextBoxType> boxes);

}  // namespace vostrel
