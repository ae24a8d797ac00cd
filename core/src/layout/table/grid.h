// Cells from intersection points, and tables from cells that share corners.
#pragma once

#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/edge_store.h"
#include "layout/table/intersection_idx.h"

namespace vostrel::grid {

// For every point (by x, then y), the cell whose corners are points joined
// by ruling edges, preferring the nearest bottom and then the nearest right;
// a point gives at most one cell. Edges are told apart by the bit patterns
// of their boxes, so two edges with identical boxes count as one. Cells come
// in the order of their top-left points.
std::vector<BBox> intersections_to_cells(const EdgeStore& store, const IntersectionMap& intersections);

// Cells grouped by shared corners (breadth first from the lowest unvisited
// cell), the groups ordered by their smallest (top, x0) and those of one
// cell dropped.
std::vector<std::vector<BBox>> cells_to_tables(std::vector<BBox> cells);

}  // namespace vostrel::grid
