// Turns a finished arena page into owned layout objects: every key becomes
// its text and every colour id its component list, so the result outlives
// the arena's next reset.
#pragma once

#include "arena/arena_lookup.h"
#include "arena/arena_page.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"
#include "utils/slab_pool.h"

namespace vostrel {

// The page is consumed: its item list is left empty, keeping its capacity
// (see PageArena::recycle_page_items). `arena` must be the arena whose
// current generation issued every key and id of the page. Never fails.
LTPage materialize(ArenaPage&& page, const ArenaLookup& arena);

// materialize followed by LTPage::analyze, with the same result, without
// first building each top-level character as a page item. The characters'
// block comes from `slabs` when given (see LayoutArena::use_slabs). Never
// fails.
LTPage materialize_analyzed(ArenaPage&& page, const ArenaLookup& arena, const LAParams& laparams,
                            SlabPool* slabs = nullptr);

// One item of the matching kind; figures recurse into their children.
LTItem materialize_item(ArenaItem&& item, const ArenaLookup& arena);

}  // namespace vostrel
