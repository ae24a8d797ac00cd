// The box grouping as it was before its queue was reworked: one heap entry
// per pair, and every entry expanded as it comes out. Kept to check that the
// faster queue merges the same pairs in the same order. With
// `drop_merged_groups`, the entries of a merged group are dropped instead of
// expanded, as the grouping does: that changes nothing but the count of
// queued entries, so the results also agree at every queue limit.
#pragma once

#include <vector>

#include "layout/analysis/spatial/box_grouping.h"

namespace vostrel::testing {

std::vector<LTTextGroup> reference_group_textboxes(std::vector<TextGroupElement> elements,
                                                   size_t max_queued,
                                                   bool drop_merged_groups = false);

}  // namespace vostrel::testing
