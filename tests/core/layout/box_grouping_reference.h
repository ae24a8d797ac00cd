// The box grouping as it was before its queue was reworked: one heap entry
// per pair. Kept to check that the faster queue merges the same pairs in the
// same order, up to the same queue limit.
#pragma once

#include <vector>

#include "layout/analysis/spatial/box_grouping.h"

namespace vostrel::testing {

std::vector<LTTextGroup> reference_group_textboxes(std::vector<TextGroupElement> elements,
                                                   size_t max_queued);

}  // namespace vostrel::testing
