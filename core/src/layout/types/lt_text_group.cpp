/*
 * Copies, compares and destroys trees of nested text groups. Each of these walks keeps its own
 * list of pending groups instead of recursing, so a deep tree uses heap memory and not call stack.
 * Copy assignment builds on the copy constructor and the move assignment, and every discarded tree
 * ends in the destructor, which takes it apart level by level.
 */
#include "layout/types/lt_text_group.h"

#include <memory>
#include <utility>

namespace vostrel {

namespace {

// Copies the members of `src` into `dst`; nested groups are created empty and
// queued, so the walk never recurses.
void copy_members(const LTTextGroup& src, LTTextGroup& dst,
                  std::vector<std::pair<const LTTextGroup*, LTTextGroup*>>& todo) {
  dst.component = src.component;
  dst.vertical = src.vertical;
  dst.elements.clear();
  dst.elements.reserve(src.elements.size());
  for (const auto& e : src.elements) {
    if (const auto* b = std::get_if<TextBoxType>(&e)) {
      dst.elements.emplace_back(*b);
    } else {
      auto child = std::make_unique<LTTextGroup>();
      LTTextGroup* raw = child.get();
      dst.elements.emplace_back(Owned<LTTextGroup>(std::move(child)));
      // The raw pointer stays good after the handle moves into `dst`, because the group itself
      // lives on the heap.
      todo.emplace_back(std::get<Owned<LTTextGroup>>(e).get(), raw);
    }
  }
}

// The last queued group is copied first, yet element order is kept: for members [box, G1, G2] the
// empty G1 and G2 are already in their places when G2 is filled, then G1.
void copy_tree(const LTTextGroup& src, LTTextGroup& dst) {
  std::vector<std::pair<const LTTextGroup*, LTTextGroup*>> todo;
  copy_members(src, dst, todo);
  while (!todo.empty()) {
    auto [s, d] = todo.back();
    todo.pop_back();
    copy_members(*s, *d, todo);
  }
}

}  // namespace

LTTextGroup::LTTextGroup(const LTTextGroup& other) : HasBBox<LTTextGroup>() {
  copy_tree(other, *this);
}

LTTextGroup& LTTextGroup::operator=(const LTTextGroup& other) {
  if (this != &other) {
    // The copy is complete before this group changes, so a failed allocation leaves it as it was,
    // and `other` may be a group nested inside it.
    LTTextGroup tmp(other);
    *this = std::move(tmp);
  }
  return *this;
}

LTTextGroup& LTTextGroup::operator=(LTTextGroup&& other) noexcept {
  if (this != &other) {
    // Old members go through a temporary so that their destruction is flat too.
    LTTextGroup old;
    // Must come before the reads of `other`: if `other` is nested in this group, `old` now keeps
    // it alive until the end of the block.
    old.elements = std::move(elements);
    component = other.component;
    vertical = other.vertical;
    elements = std::move(other.elements);
  }
  return *this;
}

LTTextGroup::~LTTextGroup() {
  // Detach every nested group first; each is then destroyed with no nested
  // group left inside it.
  std::vector<std::unique_ptr<LTTextGroup>> pending;
  auto detach = [&pending](std::vector<TextGroupElement>& elems) {
    for (auto& e : elems) {
      if (auto* g = std::get_if<Owned<LTTextGroup>>(&e)) {
        // A handle that is already empty has nothing to detach.
        if (*g) pending.push_back(g->release());
      }
    }
  };
  detach(elements);
  while (!pending.empty()) {
    std::unique_ptr<LTTextGroup> g = std::move(pending.back());
    pending.pop_back();
    // Done before `g` goes out of scope, so its destructor finds only empty handles and the calls
    // don't nest further with depth.
    detach(g->elements);
  }
}

LTTextGroup LTTextGroup::create(std::vector<TextGroupElement> elements, bool vertical) {
  LTTextGroup g;
  Box4 b = kEmptyBox;
  // Has to run before the elements are moved away below. With no elements the box stays kEmptyBox.
  for (const auto& e : elements) b = box_union(b, box_of(e).bbox());
  g.component = LTComponent::from_box(b);
  g.elements = std::move(elements);
  g.vertical = vertical;
  return g;
}

// Pairs of groups at the same position are compared until one differs; the order in which pairs
// are taken doesn't affect the result.
bool LTTextGroup::operator==(const LTTextGroup& other) const {
  std::vector<std::pair<const LTTextGroup*, const LTTextGroup*>> todo{{this, &other}};
  while (!todo.empty()) {
    auto [a, b] = todo.back();
    todo.pop_back();
    if (!(a->component == b->component) || a->vertical != b->vertical ||
        a->elements.size() != b->elements.size()) {
      return false;
    }
    for (size_t i = 0; i < a->elements.size(); ++i) {
      const auto& ea = a->elements[i];
      const auto& eb = b->elements[i];
      // With the same alternative on both sides, the std::get calls on `eb` below can't throw.
      if (ea.index() != eb.index()) return false;
      if (const auto* ba = std::get_if<TextBoxType>(&ea)) {
        if (!(*ba == std::get<TextBoxType>(eb))) return false;
      } else {
        const auto& ga = std::get<Owned<LTTextGroup>>(ea);
        const auto& gb = std::get<Owned<LTTextGroup>>(eb);
        // Two empty handles are equal, an empty one and a group are not; neither case may be
        // queued, as the loop dereferences both pointers.
        if (!ga || !gb) {
          if (ga.get() != gb.get()) return false;
          continue;
        }
        todo.emplace_back(ga.get(), gb.get());
      }
    }
  }
  return true;
}

}  // namespace vostrel
