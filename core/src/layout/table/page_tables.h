// What every table entry point returns: per table, its rows top first; per
// row, one slot per distinct cell x0 of the table in ascending order. A slot
// is absent where the row has no cell starting at that x0, empty for a cell
// that received no characters, and otherwise the cell's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vostrel {

using TableRows = std::vector<std::vector<std::optional<std::string>>>;

// The tables of one page, in the finder's order (by each table's top-most,
// then left-most cell corner).
using PageTables = std::vector<TableRows>;

}  // namespace vostrel
