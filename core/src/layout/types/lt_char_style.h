// What a character shares with the characters drawn in the same state: font
// name, orientation, marked content, colour spaces and colours. A page has a
// few such states over thousands of characters, so the fields sit in one
// immutable block that characters share, and a character holds one pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "layout/types/lt_color.h"
#include "layout/types/lt_font_name.h"
#include "layout/types/lt_name.h"
#include "utils/shared_rep.h"

namespace vostrel {

class LTCharStyle {
 public:
  struct Fields {
    LTFontName fontname;
    std::optional<int32_t> mcid;
    bool upright = true;
    LTName tag;
    LTName ncs;
    LTName scs;
    LTColor non_stroking_color;
    LTColor stroking_color;

    bool operator==(const Fields&) const = default;
  };

  // The default fields (an empty font name, upright, nothing else set).
  LTCharStyle() = default;
  explicit LTCharStyle(Fields fields) : rep_(new Rep{{1}, std::move(fields)}) {}

  const Fields& fields() const { return rep_ ? rep_->fields : defaults(); }
  const Fields* operator->() const { return &fields(); }

  // Changes one or more fields in a block of this style's own.
  template <class Change>
  void modify(Change&& change) {
    Fields f = fields();
    change(f);
    *this = LTCharStyle(std::move(f));
  }

  friend bool operator==(const LTCharStyle& a, const LTCharStyle& b) {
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
