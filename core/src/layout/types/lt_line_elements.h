// The characters and annotations of a text line. Analysis keeps every text
// box twice (in the page's items and in the reading-order groups), so copies
// of a line share one list; the list is copied only when changed while
// shared. Copies still behave as independent values. A page's lines are
// pieces of one list, kept with the page's characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "layout/types/lt_anno.h"
#include "layout/types/lt_char.h"
#include "layout/types/owned.h"
#include "layout/types/owned_char.h"

namespace vostrel {

// A character is held through an owned pointer so that an element stays small.
using TextLineElement = std::variant<Owned<LTChar>, LTAnno>;
// A line element per character: keep it at 24 bytes (on 64-bit targets).
static_assert(sizeof(void*) != 8 || sizeof(TextLineElement) <= 24);

class LTLineElements {
 public:
  using value_type = TextLineElement;
  using const_iterator = const TextLineElement*;

  LTLineElements() = default;
  LTLineElements(std::vector<TextLineElement> v)
      : own_(v.empty() ? nullptr : std::make_shared<std::vector<TextLineElement>>(std::move(v))) {}
  LTLineElements(std::initializer_list<TextLineElement> v)
      : LTLineElements(std::vector<TextLineElement>(v)) {}
  // `count` elements from `first`, in a list that `block` keeps alive: the
  // lines of one page share one list, one piece each.
  LTLineElements(std::shared_ptr<const void> block, const TextLineElement* first, size_t count)
      : count_(count) {
    if (count != 0) slice_ = std::shared_ptr<const TextLineElement>(std::move(block), first);
  }

  // Reading never copies.
  std::span<const TextLineElement> list() const {
    if (own_) return *own_;
    return {slice_.get(), count_};
  }
  operator std::span<const TextLineElement>() const { return list(); }
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const_iterator begin() const { return list().data(); }
  const_iterator end() const { return list().data() + list().size(); }
  const TextLineElement& operator[](size_t i) const { return list()[i]; }
  const TextLineElement& front() const { return list().front(); }
  const TextLineElement& back() const { return list().back(); }

  // The list of this line alone, to be changed.
  std::vector<TextLineElement>& edit() {
    if (!own_ || own_.use_count() > 1) {
      const std::span<const TextLineElement> now = list();
      own_ = std::make_shared<std::vector<TextLineElement>>(now.begin(), now.end());
      slice_.reset();
      count_ = 0;
    }
    return *own_;
  }
  void push_back(TextLineElement e) { edit().push_back(std::move(e)); }
  template <class... Args>
  TextLineElement& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(size_t n) { edit().reserve(n); }
  void clear() {
    own_.reset();
    slice_.reset();
    count_ = 0;
  }

  friend bool operator==(const LTLineElements& a, const LTLineElements& b) {
    const std::span<const TextLineElement> x = a.list();
    const std::span<const TextLineElement> y = b.list();
    return (x.data() == y.data() && x.size() == y.size()) || std::ranges::equal(x, y);
  }

 private:
  // A list of the line's own (shared by copies until one is changed), or a
  // piece of a page's list.
  std::shared_ptr<std::vector<TextLineElement>> own_;
  std::shared_ptr<const TextLineElement> slice_;
  size_t count_ = 0;
};

}  // namespace vostrel
