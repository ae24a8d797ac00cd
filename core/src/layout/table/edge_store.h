// The vertical and horizontal edges of a page in the intersection order;
// VEdgeId and HEdgeId are positions in these lists.
#pragma once

#include <vector>

#include "layout/table/edge_obj.h"
#include "layout/table/table_ids.h"

namespace vostrel {

struct EdgeStore {
  std::vector<EdgeObj> v;  // by (x0, top)
  std::vector<EdgeObj> h;  // by (top, x0)

  const EdgeObj& operator[](VEdgeId id) const { return v[id.value]; }
  const EdgeObj& operator[](HEdgeId id) const { return h[id.value]; }
};

}  // namespace vostrel
