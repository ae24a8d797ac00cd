// One found table: the boxes of its cells, its rows and its cell texts.
#pragma once

#include <span>
#include <vector>

#include "arena/arena_lookup.h"
#include "layout/table/bbox.h"
#include "layout/table/cell_group.h"
#include "layout/table/char_obj.h"
#include "layout/table/page_tables.h"
#include "layout/table/real_order.h"
#include "layout/table/table_ids.h"
#include "layout/table/text_settings.h"

namespace vostrel {

struct Table {
  std::vector<BBox> cells;

  // The union of the cells (minNum/maxNum folds); no cells give
  // (+inf, +inf, -inf, -inf).
  BBox bbox() const {
    return BBox{reals::fold_min(cells, [](const BBox& b) { return b.x0; }),
                reals::fold_min(cells, [](const BBox& b) { return b.top; }),
                reals::fold_max(cells, [](const BBox& b) { return b.x1; }),
                reals::fold_max(cells, [](const BBox& b) { return b.bottom; })};
  }

  // The cells by rows, top row first: cells whose tops are within 2^-52 of
  // the previous cell's (by top, then x0) share a row, and each row has one
  // slot per distinct x0 of the table, absent where no cell starts there.
  std::vector<CellGroup> rows() const;

  // The rows with the text of each cell. A character belongs to every cell
  // holding its midpoint (x0 <= x < x1, top <= y < bottom), so on a shared
  // border it goes right and down. Plain text, or the grid text of
  // `settings.layout`; the empty text for a cell without characters.
  TableRows extract(std::span<const CharObj> chars, const TextSettings& settings,
                    const ArenaLookup& arena) const;

  bool operator==(const Table&) const = default;
};

namespace grid {

// For each cell, the positions in `chars` of the characters whose midpoint
// it holds (x0 <= x < x1 and top <= y < bottom), ascending. A character
// lands in every cell that holds it, or in none.
std::vector<std::vector<table::CharId>> chars_in_cells(std::span<const BBox> cells,
                                                       std::span<const CharObj> chars);

}  // namespace grid

}  // namespace vostrel
