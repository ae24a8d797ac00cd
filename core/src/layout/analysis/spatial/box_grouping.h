// Hierarchical grouping of the text boxes of a page: the closest pair of live
// elements (boxes and groups made so far) is merged next, found by a
// best-first search over pairs of spatial-tree nodes instead of all n^2 pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "layout/analysis/spatial/dynamic_spatial_tree.h"
#include "layout/analysis/spatial/grouping_scratch.h"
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

// One heap entry, packed to 40 bytes: the heap grows to the order of n^2
// entries on pages whose boxes block each other, and its memory traffic is
// the grouping's cost. Node and element indices are held in 32 bits.
struct BestEntry {
  int64_t dist = 0;   // lb_dist or dist
  uint64_t id1 = 0;   // lb_id1 or id1 (the group's id for GroupOther)
  uint64_t id2 = 0;   // lb_id2 or id2
  uint32_t a = 0;     // node_a or elem1_idx
  uint32_t b = 0;     // node_b or elem2_idx
  uint32_t group_idx = 0;
  uint8_t flags = 0;  // kFrontier, kSkip, kDynamic, kGroupOther

  static constexpr uint8_t kFrontier = 1, kSkip = 2, kDynamic = 4, kGroupOther = 8;

  BestEntry() = default;
  explicit BestEntry(const FrontierEntry& f);
  explicit BestEntry(const GroupHeapEntry& p);

  bool is_frontier() const { return flags & kFrontier; }
  BestEntryKey key_parts() const { return {(flags & kSkip) != 0, dist, id1, id2}; }
  FrontierEntry frontier() const;
  GroupHeapEntry pair() const;
};

// Heap order: the smallest key first; at equal keys a frontier entry first.
struct BestEntryLater {
  bool operator()(const BestEntry& a, const BestEntry& b) const {
    const bool sa = a.flags & BestEntry::kSkip;
    const bool sb = b.flags & BestEntry::kSkip;
    if (sa != sb) return sa;
    if (a.dist != b.dist) return a.dist > b.dist;
    if (a.id1 != b.id1) return a.id1 > b.id1;
    if (a.id2 != b.id2) return a.id2 > b.id2;
    return !a.is_frontier() && b.is_frontier();
  }
};

struct FrontierBestParams {
  const std::vector<SpatialNode>& initial_nodes;
  const DynamicSpatialTree& dynamic_tree;
  const std::vector<Box4>& bboxes;
  const std::vector<double>& areas;
  const std::vector<uint64_t>& py_ids;
  const std::vector<uint8_t>& done;
  std::vector<BestEntry>& found;  // entries to queue, appended
};

void expand_frontier_best(const FrontierEntry& entry, FrontierBestParams& params);

// Entries queued for one page before the search stops; a pair counts as one
// entry whether it waits on its own or in the run of its leaf expansion.
// Pages of a few hundred boxes queue tens of thousands; n boxes
// that all block one another queue about n^2, so text drawn thousands of times
// at one place would otherwise take minutes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr size_t kMaxQueuedGroupingEntries = size_t{1} << 14;
#else
inline constexpr size_t kMaxQueuedGroupingEntries = size_t{1} << 22;
#endif

// A group made while at most this many other elements are live is measured
// against each of them at once; with more, its nearest ones are searched for
// in the tree. Either way the same pairs leave the queue in the same order.
inline constexpr size_t kMeasureAllLive = 512;
// Pages of at most this many boxes test a pair for boxes between its two by
// scanning the live elements; larger ones keep a spatial index of them.
inline constexpr size_t kScanLiveUpTo = 512;

// One merge of a grouping run: the elements merged, the first one first in
// the group. Elements 0..n-1 are the boxes; merge k makes element n + k.
struct GroupingMerge {
  uint32_t e1 = 0;
  uint32_t e2 = 0;
};

// The merges of a grouping run over boxes with these bounding boxes, in
// order, without building the groups. The elements no merge names are left
// over, each a group of its own (see below).
std::vector<GroupingMerge> grouping_merges(const std::vector<Box4>& boxes,
                                           size_t max_queued = kMaxQueuedGroupingEntries,
                                           GroupingScratch* scratch = nullptr,
                                           size_t measure_all_live = kMeasureAllLive);

// Runs the grouping on the elements (consumed); the result is one group for
// two or more elements, the single element wrapped in a group for one, and
// nothing for none. Past `max_queued` entries the search stops, and the
// elements not merged yet are returned each as a group, in the order made.
// `scratch`, when given, lends the run its memory.
std::vector<LTTextGroup> group_textboxes_exact_impl(std::vector<TextGroupElement> elements,
                                                    size_t max_queued = kMaxQueuedGroupingEntries,
                                                    GroupingScratch* scratch = nullptr,
                                                    size_t measure_all_live = kMeasureAllLive);

// The page's boxes, in the order line grouping produced them. The parameters
// are not read.
std::vector<LTTextGroup> group_textboxes_exact_owned(const LAParams& laparams,
                                                     std::vector<TextBoxType> boxes,
                                                     GroupingScratch* scratch = nullptr);

}  // namespace vostrel
