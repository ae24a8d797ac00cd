// Table characters built by hand, their texts interned in a page arena of
// their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arena/page_arena.h"
#include "layout/table/char_obj.h"
#include "layout/table/word_extraction.h"

namespace vostrel {

struct PageChars {
  PageArena arena;
  std::vector<CharObj> chars;

  PageChars& add(std::string_view text, double x0, double top, double x1, double bottom,
                 bool upright = true, double size = 10) {
    CharObj c;
    c.text = arena.intern(text);
    c.x0 = x0;
    c.x1 = x1;
    c.top = top;
    c.bottom = bottom;
    c.doctop = top;
    c.width = x1 - x0;
    c.height = bottom - top;
    c.size = size;
    c.upright = upright;
    chars.push_back(c);
    return *this;
  }
  // A run of touching upright characters of width 5 and height 10 from x.
  PageChars& row(std::string_view letters, double x, double top) {
    for (char ch : letters) {
      add(std::string(1, ch), x, top, x + 5, top + 10);
      x += 5;
    }
    return *this;
  }
  // A column of touching rotated characters of height 5 from top.
  PageChars& column(std::string_view letters, double x0, double top) {
    for (char ch : letters) {
      add(std::string(1, ch), x0, top, x0 + 10, top + 5, false);
      top += 5;
    }
    return *this;
  }

  std::vector<std::string> words(const TextSettings& s = {}) const {
    std::vector<std::string> out;
    for (const WordObj& w : text::extract_words(chars, s, arena)) out.push_back(w.text);
    return out;
  }
};

}  // namespace vostrel
