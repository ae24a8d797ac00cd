// The characters and annotations of a text line. Analysis keeps every text
// box twice (in the page's items and in the reading-order groups), so copies
// of a line share one list; the list is copied only when changed while
// shared. Copies still behave as independent values.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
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
  using const_iterator = std::vector<TextLineElement>::const_iterator;

  LTLineElements() = default;
  LTLineElements(std::vector<TextLineElement> v)
      : p_(v.empty() ? nullptr : std::make_shared<std::vector<TextLineElement>>(std::move(v))) {}
  LTLineElements(std::initializer_list<TextLineElement> v)
      : LTLineElements(std::vector<TextLineElement>(v)) {}

  // Reading never copies.
  const std::vector<TextLineElement>& list() const { return p_ ? *p_ : empty_list(); }
  operator const std::vector<TextLineElement>&() const { return list(); }
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  const TextLineElement& operator[](size_t i) const { return list()[i]; }
  const TextLineElement& front() const { return list().front(); }
  const TextLineElement& back() const { return list().back(); }

  // The list of this line alone, to be changed.
  std::vector<TextLineElement>& edit() {
    if (!p_) {
      p_ = std::make_shared<std::vector<TextLineElement>>();
    } else if (p_.use_count() > 1) {
      p_ = std::make_shared<std::vector<TextLineElement>>(*p_);
    }
    return *p_;
  }
  void push_back(TextLineElement e) { edit().push_back(std::move(e)); }
  template <class... Args>
  TextLineElement& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(size_t n) { edit().reserve(n); }
  void clear() { p_.reset(); }

  friend bool operator==(const LTLineElements& a, const LTLineElements& b) {
    return a.p_ == b.p_ || a.list() == b.list();
  }

 private:
  static const std::vector<TextLineElement>& empty_list() {
    static const std::vector<TextLineElement> empty;
    return empty;
  }

  std::shared_ptr<std::vector<TextLineElement>> p_;
};

}  // namespace vostrel
