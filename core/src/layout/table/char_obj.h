// One character of a page as table extraction sees it, top-based. Its text
// is a key of the page arena that collected it, so it means something only
// beside that arena's ArenaLookup.
#pragma once

#include "arena/arena_keys.h"

namespace vostrel {

struct CharObj {
  StringKey text = 0;
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double bottom = 0;
  double doctop = 0;  // top shifted by the page's offset in the document
  double width = 0;
  double height = 0;
  double size = 0;    // font size
  bool upright = true;

  bool operator==(const CharObj&) const = default;
};

}  // namespace vostrel
