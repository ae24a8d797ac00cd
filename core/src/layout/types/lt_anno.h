// A virtual character that analysis puts between characters.
#pragma once

#include <string>
#include <string_view>

#include "layout/types/lt_char_text.h"

namespace vostrel {

// A virtual character inserted by analysis: " " for a word gap, "\n" at the
// end of a line. It has no box.
struct LTAnno {
  LTCharText text;

  static LTAnno create(std::string_view t) { return LTAnno{LTCharText(t)}; }
  std::string_view get_text() const { return text.view(); }

  bool operator==(const LTAnno&) const = default;
};

}  // namespace vostrel
