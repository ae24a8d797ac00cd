// Nodes of the reading-order tree that hierarchical grouping builds over the
// text boxes of a page. Trees can be as deep as the page has boxes, so copying
// and destroying them walk the tree with an explicit stack.
#pragma once

#include <variant>
#include <vector>

#include "layout/types/lt_text_box.h"
#include "layout/types/owned.h"

namespace vostrel {

struct LAParams;
struct LTTextGroup;

using TextGroupElement = std::variant<TextBoxType, Owned<LTTextGroup>>;

struct LTTextGroup : HasBBox<LTTextGroup> {
  LTComponent component = kEmptyComponent;
  std::vector<TextGroupElement> elements;
  bool vertical = false;  // members read top to bottom, right to left

  LTTextGroup() = default;
  LTTextGroup(const LTTextGroup& other);
  LTTextGroup(LTTextGroup&&) noexcept = default;
  LTTextGroup& operator=(const LTTextGroup& other);
  LTTextGroup& operator=(LTTextGroup&& other) noexcept;
  ~LTTextGroup();

  const LTComponent& box() const { return component; }

  // The box is the union of the elements' boxes (the empty box for none).
  static LTTextGroup create(std::vector<TextGroupElement> elements, bool vertical);

  bool is_vertical() const { return vertical; }

  // Orders the whole tree: every box's lines, then every group's members by
  // the weighted key of `boxes_flow` (0.5 when absent), children first.
  void analyze(const LAParams& laparams);
  // Copies of the tree's boxes, depth first in member order.
  std::vector<TextBoxType> collect_textboxes() const;

  bool operator==(const LTTextGroup& other) const;
};

inline const LTComponent& box_of(const TextGroupElement& e) {
  if (const auto* b = std::get_if<TextBoxType>(&e)) return box_of(*b);
  return std::get<Owned<LTTextGroup>>(e)->component;
}
// A box: whether it is the vertical kind; a group: its own flag.
inline bool is_vertical(const TextGroupElement& e) {
  if (const auto* b = std::get_if<TextBoxType>(&e)) return is_vertical(*b);
  return std::get<Owned<LTTextGroup>>(e)->vertical;
}

// A group read left to right, top to bottom, whatever its own flag.
struct LTTextGroupLRTB {
  LTTextGroup group;
  void analyze(const LAParams& laparams);
};

// A group read top to bottom, right to left, whatever its own flag.
struct LTTextGroupTBRL {
  LTTextGroup group;
  void analyze(const LAParams& laparams);
};

// Numbers the boxes of a tree depth first (pre-order), from `index` on.
struct IndexAssigner {
  int32_t index = 0;
  void run(LTTextGroup& group);
};

}  // namespace vostrel
