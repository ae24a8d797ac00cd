// One found table: the boxes of its cells.
#pragma once

#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/real_order.h"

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
  bool operator==(const Table&) const = default;
};

}  // namespace vostrel
