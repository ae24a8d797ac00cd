// Reading-order keys of layout analysis: lines inside a box, boxes by the
// fixed positional key, and members of a group by the weighted key.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "layout/analysis/spatial/box_grouping.h"
#include "layout/types/lt_item.h"

namespace vostrel {

// Truncation toward zero into int64, saturating at the limits; NaN gives 0.
int64_t saturating_trunc_i64(double v);

// The fixed key of a box: vertical boxes first (right to left, then top to
// bottom), then horizontal boxes (top to bottom, then left to right), at a
// resolution of 0.001.
std::tuple<int64_t, int64_t, int64_t> fixed_box_key(const TextBoxType& box);
// The same from a box's extent and kind.
std::tuple<int64_t, int64_t, int64_t> fixed_box_key(const LTComponent& c, bool vertical);

// Group keys for weight f (boxes_flow); smaller reads first.
double lrtb_key(const Box4& b, double f);
double tbrl_key(const Box4& b, double f);

// Stable permutation that sorts `keys` ascending. Elements whose key is NaN
// stay in their slots; the others are sorted stably into the remaining
// slots. Gives the new order as indices into the old list.
std::vector<size_t> stable_order_by_key(const std::vector<double>& keys);

// Reorders `v` by a permutation from stable_order_by_key.
template <class T>
void apply_order(std::vector<T>& v, const std::vector<size_t>& order) {
  // Lines and boxes mostly come in order already: then nothing moves.
  bool in_place = true;
  for (size_t i = 0; i < order.size() && in_place; ++i) in_place = order[i] == i;
  if (in_place) return;
  std::vector<T> out;
  out.reserve(v.size());
  for (size_t i : order) out.push_back(std::move(v[i]));
  v = std::move(out);
}

// Orders a group tree: every box's lines, then every group's members by the
// TBRL key when the group is vertical, else the LRTB key. `top_vertical`,
// when given, replaces the root's own flag.
void order_group_tree(LTTextGroup& root, const LAParams& laparams,
                      std::optional<bool> top_vertical);

// Stable permutation that sorts boxes by their fixed keys, as indices into `keys`.
std::vector<size_t> stable_order_by_fixed_key(
    const std::vector<std::tuple<int64_t, int64_t, int64_t>>& keys);

// The order of boxes read through the groups that `merges` make over them
// (grouping_merges over `boxes`): the boxes in the order the group trees
// built from them read after order_group_tree, trees in the order made.
// Box i has bounding box boxes[i] and is vertical when vertical[i]; no
// group is built.
std::vector<size_t> merged_box_order(const std::vector<Box4>& boxes,
                                     const std::vector<uint8_t>& vertical,
                                     const std::vector<GroupingMerge>& merges,
                                     const LAParams& laparams);

// Fixed mode: orders every box's lines, then sorts the boxes by the fixed key.
void order_boxes_fixed(std::vector<TextBoxType>& boxes, const LAParams& laparams);

}  // namespace vostrel
