// The collected objects of one finished page, before materialisation.
// Valid only until the arena that built it is reset.
#pragma once

#include <cstdint>

#include "arena/arena_item.h"

namespace vostrel {

struct ArenaPage {
  int32_t pageid = 0;
  ArenaBox bbox{};
  double rotate = 0.0;
  ArenaItemList items;  // drawing order
  ArenaTextCharList text_chars;  // see ArenaFigure::text_chars
};

}  // namespace vostrel
