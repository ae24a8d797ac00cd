// Fields that many items drawn in the same state share. A page has a few
// such states over thousands of items, so the fields sit in one immutable
// block that items share, and an item holds one pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "utils/shared_rep.h"

namespace vostrel {

template <class F>
class SharedStyle {
 public:
  using Fields = F;

  // The default fields.
  SharedStyle() = default;
  explicit SharedStyle(Fields fields) : rep_(new Rep{{1}, std::move(fields)}) {}

  const Fields& fields() const { return rep_ ? rep_->fields : defaults(); }
  const Fields* operator->() const { return &fields(); }

  // Changes one or more fields in a block of this style's own.
  template <class Change>
  void modify(Change&& change) {
    Fields f = fields();
    change(f);
    *this = SharedStyle(std::move(f));
  }

  friend bool operator==(const SharedStyle& a, const SharedStyle& b) {
    return a.rep_.get() == b.rep_.get() || a.fields() == b.fields();
  }

 private:
  struct Rep {
    std::atomic<uint32_t> refs;
    Fields fields;
    static void destroy(Rep* r) { delete r; }
  };

  static const Fields& defaults() {
    static const Fields none;
    return none;
  }

  SharedRep<Rep> rep_;
};

}  // namespace vostrel
