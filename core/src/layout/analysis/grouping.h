// Characters into text lines, and text lines into text boxes.
#pragma once

#include <vector>

#include "layout/analysis/layout_arena.h"
#include "layout/params/la_params.h"

namespace vostrel::grouping {

// Every character of the arena ends up in exactly one line; lines come back
// in creation order (the order of their first characters).
std::vector<LineId> group_objects_arena(const LAParams& laparams, LayoutArena& arena);

// `line` must be the arena's line filled last.
void add_char_to_horizontal_line_arena(LayoutArena& arena, ArenaTextLineHorizontal& line,
                                       const LTComponent& ch, CharId char_idx, double word_margin);
void add_char_to_vertical_line_arena(LayoutArena& arena, ArenaTextLineVertical& line,
                                     const LTComponent& ch, CharId char_idx, double word_margin);

// Closes the line filled last with its "\n" annotation.
void analyze_line(LayoutArena& arena, LineId id);

// Groups the given (non-empty) lines into boxes appended to the arena; the
// result lists the new boxes by their lowest-positioned member line.
std::vector<BoxId> group_textlines_arena(const LAParams& laparams, LayoutArena& arena,
                                         const std::vector<LineId>& line_ids);

// Whether candidate `nlid` may share a box with line `lid`: same orientation,
// similar size, and left edges, right edges or centres within `tolerance`.
bool arena_lines_aligned(const LayoutArena& arena, LineId lid, LineId nlid, double tolerance);

}  // namespace vostrel::grouping
