// The analysis of a container whose characters are already in a layout arena
// (the rest of its items in drawing order in `others`).
#pragma once

#include <vector>

#include "layout/analysis/layout_arena.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"

namespace vostrel {

// Replaces the container's items with the analysed ones, exactly as
// LTLayoutContainer::analyze does for a container holding the arena's
// characters and `others`. The arena's characters are taken over.
void analyze_with_arena(LTLayoutContainer& container, LayoutArena& arena,
                        std::vector<LTItem> others, const LAParams& laparams);

}  // namespace vostrel
