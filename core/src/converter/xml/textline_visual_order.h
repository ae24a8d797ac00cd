// The order in which the XML writer puts the elements of one text line:
// visual (display) order where the elements can be matched to the reordered
// line text, else stored or reversed order.
#pragma once

#include <cstddef>
#include <vector>

#include "layout/types/lt_text_line.h"

namespace vostrel {

// Indices into `elements`, each exactly once. Trailing "\n" annotations (the
// tail) always come last in stored order. The rest (the body) is matched
// character by character against its bidi-reordered text when every body
// element holds exactly one character; when that fails, the body is reversed
// if its reordered text is its exact reversal, else kept in stored order.
std::vector<size_t> textline_visual_order(std::span<const TextLineElement> elements);

}  // namespace vostrel
