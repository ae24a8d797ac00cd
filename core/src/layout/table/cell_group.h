// One row of a table: a slot per distinct cell x0 of the table, absent where
// the row has no cell starting at that x0.
#pragma once

#include <optional>
#include <vector>

#include "layout/table/bbox.h"

namespace vostrel {

struct CellGroup {
  std::vector<std::optional<BBox>> cells;
  bool operator==(const CellGroup&) const = default;
};

}  // namespace vostrel
