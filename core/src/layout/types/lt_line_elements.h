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
  LTLineElements(std::vector<TextLineElement> v) {
    if (v.empty()) return;
    p_ = std::make_shared<List>(std::move(v));
    count_ = kOwnList;
  }
  LTLineElements(std::initializer_list<TextLineElement> v)
      : LTLineElements(std::vector<TextLineElement>(v)) {}
  LTLineElements(const LTLineElements&) = default;
  LTLineElements& operator=(const LTLineElements&) = default;
  // A moved-from line is empty.
  LTLineElements(LTLineElements&& o) noexcept
      : p_(std::move(o.p_)), count_(std::exchange(o.count_, 0)) {}
  LTLineElements& operator=(LTLineElements&& o) noexcept {
    if (this != &o) {
      p_ = std::move(o.p_);
      count_ = std::exchange(o.count_, 0);
    }
    return *this;
  }
  // `count` elements from `first`, in a list that `block` keeps alive: the
  // lines of one page share one list, one piece each.
  LTLineElements(std::shared_ptr<const void> block, const TextLineElement* first, size_t count) {
    if (count == 0) return;
    p_ = std::shared_ptr<const void>(std::move(block), first);
    count_ = count;
  }

  // Reading never copies.
  std::span<const TextLineElement> list() const {
    if (count_ == kOwnList) {
      const auto* own = static_cast<const List*>(p_.get());
      return own ? std::span<const TextLineElement>(*own) : std::span<const TextLineElement>();
    }
    return {static_cast<const TextLineElement*>(p_.get()), count_};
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
    if (count_ != kOwnList || !p_ || p_.use_count() > 1) {
      const std::span<const TextLineElement> now = list();
      p_ = std::make_shared<List>(now.begin(), now.end());
      count_ = kOwnList;
    }
    // Made here as a non-const list.
    return *static_cast<List*>(const_cast<void*>(p_.get()));
  }
  void push_back(TextLineElement e) { edit().push_back(std::move(e)); }
  template <class... Args>
  TextLineElement& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(size_t n) { edit().reserve(n); }
  void clear() {
    p_.reset();
    count_ = 0;
  }

  friend bool operator==(const LTLineElements& a, const LTLineElements& b) {
    const std::span<const TextLineElement> x = a.list();
    const std::span<const TextLineElement> y = b.list();
    return (x.data() == y.data() && x.size() == y.size()) || std::ranges::equal(x, y);
  }

 private:
  using List = std::vector<TextLineElement>;
  static constexpr size_t kOwnList = static_cast<size_t>(-1);

  // With count_ == kOwnList, a list of the line's own (shared by copies
  // until one is changed); else the first of count_ elements of a page's
  // list, which p_ keeps alive.
  std::shared_ptr<const void> p_;
  size_t count_ = 0;
};

}  // namespace vostrel
