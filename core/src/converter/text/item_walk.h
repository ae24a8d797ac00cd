// Depth-first walk over layout items and the items inside figures and pages,
// in stored order. Figures nest as deep as the input makes them, so the walk
// keeps its own stack instead of recursing.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "layout/types/lt_item.h"

namespace vostrel {

// The items inside a figure, or inside a page when `pages_too`; null for
// every other item.
inline const std::vector<LTItem>* contained_items(const LTItem& item, bool pages_too) {
  if (const auto* f = std::get_if<Owned<LTFigure>>(&item)) {
    return *f ? &(*f)->container.items : nullptr;
  }
  if (const auto* p = std::get_if<Owned<LTPage>>(&item)) {
    return pages_too && *p ? &(*p)->container.items : nullptr;
  }
  return nullptr;
}

namespace detail {

template <class Visit, class Leave>
void walk_frames(const LTItem* root, const std::vector<LTItem>* root_items, Visit& visit,
                 Leave& leave) {
  struct Frame {
    const LTItem* owner;  // null for a bare list of items
    const std::vector<LTItem>* items;
    size_t next;
  };
  std::vector<Frame> open;
  if (root_items) open.push_back({root, root_items, 0});
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.items->size()) {
      const LTItem* owner = top.owner;
      open.pop_back();
      if (owner) leave(*owner);
      continue;
    }
    const LTItem& item = (*top.items)[top.next++];
    // `top` may move when a frame is pushed; it is not used past this point.
    if (const std::vector<LTItem>* inner = visit(item)) open.push_back({&item, inner, 0});
  }
}

}  // namespace detail

// `visit(item)` handles an item and returns the items to descend into (or
// null); `leave(item)` follows once everything inside a descended item is done.
template <class Visit, class Leave>
void walk_items(const LTItem& root, Visit&& visit, Leave&& leave) {
  if (const std::vector<LTItem>* inner = visit(root))
    detail::walk_frames(&root, inner, visit, leave);
}

// The same over a list of items (a page's own list).
template <class Visit, class Leave>
void walk_items(const std::vector<LTItem>& items, Visit&& visit, Leave&& leave) {
  detail::walk_frames(nullptr, &items, visit, leave);
}

}  // namespace vostrel
