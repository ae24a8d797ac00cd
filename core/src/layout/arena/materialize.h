// Turns a finished arena page into owned layout objects: every key becomes
// its text and every colour id its component list, so the result outlives
// the arena's next reset.
#pragma once

#include "arena/arena_lookup.h"
#include "arena/arena_page.h"
#include "layout/types/lt_item.h"

namespace vostrel {

// The page is consumed. `arena` must be the arena whose current generation
// issued every key and id of the page. Never fails.
LTPage materialize(ArenaPage&& page, const ArenaLookup& arena);

// One item of the matching kind; figures recurse into their children.
LTItem materialize_item(ArenaItem&& item, const ArenaLookup& arena);

}  // namespace vostrel
