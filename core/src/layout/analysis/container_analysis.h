// The analysis of a container whose characters are already in a layout arena
// (the rest of its items given in drawing order).
#pragma once

#include <functional>
#include <vector>

#include "layout/analysis/layout_arena.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"

namespace vostrel {

// Appends the container's items other than characters, in drawing order, to
// the list it is given.
using EmitOthers = std::function<void(std::vector<LTItem>&)>;

// Replaces the container's items with the analysed ones, exactly as
// LTLayoutContainer::analyze does for a container holding the arena's
// characters and the `other_count` items that `emit_others` gives. The
// arena's characters are taken over. The other items are made straight into
// the container's list, after the text boxes, so a page of many paths holds
// them once rather than in a second list of the same size.
void analyze_with_arena(LTLayoutContainer& container, LayoutArena& arena, size_t other_count,
                        const EmitOthers& emit_others, const LAParams& laparams);

}  // namespace vostrel
