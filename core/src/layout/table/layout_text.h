// Layout-mode cell text: the cell's words placed on a character grid of
// 7.25 units per column and 13 units per row that keeps the cell's shape
// (rows padded to the cell's width, blank rows filling its height).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "arena/arena_lookup.h"
#include "layout/table/bbox.h"
#include "layout/table/char_obj.h"
#include "layout/table/table_ids.h"
#include "layout/table/text_settings.h"

namespace vostrel::text {

inline constexpr double kLayoutXDensity = 7.25;  // units per column
inline constexpr double kLayoutYDensity = 13.0;  // units per row

// Every count the grid is built from (columns, rows, the spaces before a
// word, the newlines before a line) is capped here: the largest page a PDF
// may have (14,400 units) needs fewer than 2,000 columns, and a cell drawn
// with rules at 1e300 must not ask for that many spaces.
inline constexpr int64_t kMaxLayoutCount = 2048;

// A real as a grid count: rounded half away from zero, saturated to the
// 64-bit range, NaN 0 (before the kMaxLayoutCount cap).
int64_t layout_count(double v);

// The text of the characters at positions `ids` of `chars` laid out in
// `layout_bbox` (empty for none).
std::string extract_text_from_char_ids_layout(std::span<const CharObj> chars,
                                              std::span<const table::CharId> ids,
                                              const TextSettings& settings, const BBox& layout_bbox,
                                              const ArenaLookup& arena);

std::string extract_text_layout_refs(std::span<const CharObj* const> chars,
                                     const TextSettings& settings, const BBox& layout_bbox,
                                     const ArenaLookup& arena);

}  // namespace vostrel::text
