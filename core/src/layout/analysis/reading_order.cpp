/*
 * Puts lines, boxes and group members in reading order by computing a sort key for each and moving
 * the elements by the resulting permutation. Without groups, boxes are sorted by integer position
 * keys; with groups, each group's members are sorted by a weighted floating-point key, and a
 * depth-first walk then numbers or copies the boxes. That walk gives the reading order only once
 * the tree has been ordered. merged_box_order reaches the same box order from a bare list of
 * merges, so its keys and tie rules must stay equal to those of order_group_tree.
 */
#include "layout/analysis/reading_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

#include "layout/params/la_params.h"

namespace vostrel {

int64_t saturating_trunc_i64(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; every double below it truncates in range.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (v >= kTwo63) return std::numeric_limits<int64_t>::max();
  // The test is strict because -2^63 itself fits in int64, while +2^63 does not.
  if (v < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

std::tuple<int64_t, int64_t, int64_t> fixed_box_key(const TextBoxType& box) {
  return fixed_box_key(box_of(box), is_vertical(box));
}

// A horizontal box with x0 = 72 and y0 = 700.5 gives {1, -700500, 72000}; one with y0 = 650 gives
// -650000 in the middle and so sorts after it.
std::tuple<int64_t, int64_t, int64_t> fixed_box_key(const LTComponent& c, bool vertical) {
  if (vertical) {
    return {0, saturating_trunc_i64(-1000.0 * c.x1), saturating_trunc_i64(-1000.0 * c.y0)};
  }
  return {1, saturating_trunc_i64(-1000.0 * c.y0), saturating_trunc_i64(1000.0 * c.x0)};
}

// With f = 0.5, a box with x0 = 100, y0 = 700, y1 = 720 gets 50 - 2130 = -2080, and the same box
// 100 lower gets -1780, so it reads later. At f = 1 the x term vanishes, at f = -1 the y term
// does.
double lrtb_key(const Box4& b, double f) {
  return std::fma(1.0 - f, b[0], (1.0 + f) * (-(b[1] + b[3])));
}

// With f = 0.5 and y1 = 700, a box from x 500 to 520 gets -1530 - 350 = -1880 and one from 400 to
// 420 gets -1580: the right column reads first.
double tbrl_key(const Box4& b, double f) {
  return std::fma(-(1.0 + f), b[0] + b[2], (1.0 - f) * (-b[3]));
}

// NaN keys are kept out of the sort because they would break the strict weak ordering
// std::stable_sort requires. Keys {3, NaN, 1} leave indices {0, 2}, sorted to {2, 0}, and the
// result is {2, 1, 0}.
std::vector<size_t> stable_order_by_key(const std::vector<double>& keys) {
  std::vector<size_t> numeric;
  numeric.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!std::isnan(keys[i])) numeric.push_back(i);
  }
  std::stable_sort(numeric.begin(), numeric.end(),
                   [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<size_t> order(keys.size());
  size_t next = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    order[i] = std::isnan(keys[i]) ? i : numeric[next++];
  }
  return order;
}

namespace {

template <class Line>
void order_lines(std::vector<Line>& lines, bool by_x1) {
  if (lines.size() < 2) return;
  // Descending top edge (right edge for vertical lines) = ascending negation.
  std::vector<double> keys(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    keys[i] = by_x1 ? -lines[i].component.x1 : -lines[i].component.y1;
  }
  apply_order(lines, stable_order_by_key(keys));
}

}  // namespace

void LTTextBoxHorizontal::analyze(const LAParams&) { order_lines(lines, false); }

void LTTextBoxVertical::analyze(const LAParams&) { order_lines(lines, true); }

void order_boxes_fixed(std::vector<TextBoxType>& boxes, const LAParams& laparams) {
  for (auto& b : boxes) std::visit([&laparams](auto& x) { x.analyze(laparams); }, b);
  std::vector<std::tuple<int64_t, int64_t, int64_t>> keys(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) keys[i] = fixed_box_key(boxes[i]);
  apply_order(boxes, stable_order_by_fixed_key(keys));
}

std::vector<size_t> stable_order_by_fixed_key(
    const std::vector<std::tuple<int64_t, int64_t, int64_t>>& keys) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  return order;
}

void order_group_tree(LTTextGroup& root, const LAParams& laparams,
                      std::optional<bool> top_vertical) {
  const double f = laparams.boxes_flow.value_or(0.5);
  // Every group of the tree, found with an explicit stack (trees can be as
  // deep as the page has boxes). Each group's sort reads only its members'
  // boxes, which sorting never changes, so the groups can go in any order.
  std::vector<LTTextGroup*> todo{&root};
  std::vector<double> keys;
  while (!todo.empty()) {
    LTTextGroup* g = todo.back();
    todo.pop_back();
    const bool vertical = (g == &root && top_vertical) ? *top_vertical : g->vertical;
    // The buffer is shared by all groups and must have exactly this group's size: leftover keys
    // would turn into indices past its members.
    keys.resize(g->elements.size());
    for (size_t i = 0; i < g->elements.size(); ++i) {
      auto& e = g->elements[i];
      if (auto* b = std::get_if<TextBoxType>(&e)) {
        std::visit([&laparams](auto& x) { x.analyze(laparams); }, *b);
      } else {
        // The pointer is taken before the members are reordered below, so it relies on the group
        // staying at its address when its Owned handle moves.
        todo.push_back(std::get<Owned<LTTextGroup>>(e).get());
      }
      const Box4 bb = box_of(e).bbox();
      keys[i] = vertical ? tbrl_key(bb, f) : lrtb_key(bb, f);
    }
    if (g->elements.size() == 2) {
      // What the stable sort gives for two: a NaN key keeps both in place.
      if (keys[1] < keys[0]) std::swap(g->elements[0], g->elements[1]);
    } else if (g->elements.size() > 2) {
      apply_order(g->elements, stable_order_by_key(keys));
    }
  }
}

std::vector<size_t> merged_box_order(const std::vector<Box4>& boxes,
                                     const std::vector<uint8_t>& vertical,
                                     const std::vector<GroupingMerge>& merges,
                                     const LAParams& laparams) {
  const double f = laparams.boxes_flow.value_or(0.5);
  const size_t n = boxes.size();
  const size_t total = n + merges.size();
  // Per group: its box as LTTextGroup::create makes it, its flag, and its two
  // members in reading order.
  std::vector<Box4> group_box(merges.size());
  std::vector<uint8_t> is_vertical(vertical.begin(), vertical.end());
  is_vertical.resize(total, 0);
  std::vector<uint8_t> merged(total, 0);
  std::vector<std::array<uint32_t, 2>> members(merges.size());
  auto box_at = [&](size_t e) -> const Box4& { return e < n ? boxes[e] : group_box[e - n]; };
  // Elements 0 to n - 1 are boxes and n + k is the group of merge k. With n = 3, merges {0, 2} and
  // {1, 3} make group 3 from two boxes and group 4 from box 1 and group 3. A merge may therefore
  // name only groups made before it.
  for (size_t k = 0; k < merges.size(); ++k) {
    const uint32_t a = merges[k].e1;
    const uint32_t b = merges[k].e2;
    group_box[k] = box_union(box_union(kEmptyBox, box_at(a)), box_at(b));
    const bool v = is_vertical[a] || is_vertical[b];
    is_vertical[n + k] = v;
    merged[a] = merged[b] = 1;
    const double key_a = v ? tbrl_key(box_at(a), f) : lrtb_key(box_at(a), f);
    const double key_b = v ? tbrl_key(box_at(b), f) : lrtb_key(box_at(b), f);
    // The strict test keeps e1 first on equal or NaN keys, as the two-member swap in
    // order_group_tree does.
    members[k] = key_b < key_a ? std::array<uint32_t, 2>{b, a} : std::array<uint32_t, 2>{a, b};
  }
  // Each tree depth first, with an explicit stack (a tree can be as deep as
  // the page has boxes).
  std::vector<size_t> order;
  order.reserve(n);
  std::vector<uint32_t> stack;
  // Ascending order visits boxes that were never merged first, then the remaining groups in the
  // order they were made.
  for (size_t root = 0; root < total; ++root) {
    if (merged[root]) continue;
    stack.push_back(static_cast<uint32_t>(root));
    while (!stack.empty()) {
      const uint32_t e = stack.back();
      stack.pop_back();
      if (e < n) {
        order.push_back(e);
      } else {
        // The second member goes on first so that the first one is popped, and read, before it.
        stack.push_back(members[e - n][1]);
        stack.push_back(members[e - n][0]);
      }
    }
  }
  return order;
}

void LTTextGroup::analyze(const LAParams& laparams) {
  order_group_tree(*this, laparams, std::nullopt);
}

void LTTextGroupLRTB::analyze(const LAParams& laparams) {
  order_group_tree(group, laparams, false);
}

void LTTextGroupTBRL::analyze(const LAParams& laparams) {
  order_group_tree(group, laparams, true);
}

namespace {

// Visits the boxes of a tree depth first, members in order.
template <class Group, class Fn>
void walk_boxes(Group& root, Fn&& fn) {
  using Elements = std::remove_reference_t<decltype((root.elements))>;
  std::vector<std::pair<Elements*, size_t>> stack{{&root.elements, 0}};
  while (!stack.empty()) {
    auto& [elems, pos] = stack.back();
    if (pos == elems->size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before any descent, because emplace_back below may reallocate the
    // stack and invalidate `elems` and `pos`. `e` lives in the group's own list and stays valid.
    auto& e = (*elems)[pos++];
    if (auto* b = std::get_if<TextBoxType>(&e)) {
      fn(*b);
    } else {
      auto& g = std::get<Owned<LTTextGroup>>(e);
      stack.emplace_back(&g->elements, 0);
    }
  }
}

}  // namespace

void IndexAssigner::run(LTTextGroup& group) {
  walk_boxes(group, [this](TextBoxType& b) { set_index(b, index++); });
}

std::vector<TextBoxType> LTTextGroup::collect_textboxes() const {
  std::vector<TextBoxType> out;
  walk_boxes(*this, [&out](const TextBoxType& b) { out.push_back(b); });
  return out;
}

}  // namespace vostrel
