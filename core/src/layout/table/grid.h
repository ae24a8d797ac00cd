// Cells from intersection points, and tables from cells that share corners.
#pragma once

#include <cstddef>
#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/edge_store.h"
#include "layout/table/intersection_idx.h"
#include "layout/table/meeting_pairs.h"

namespace vostrel::grid {

// Candidates checked per page, beyond the two each point may take for free,
// before the cell search stops. A point of a ruled grid closes its cell at
// its nearest corners within the free two; rules drawn to cross everywhere
// without closing cells can ask for the square of the points.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t kMaxCellSearchSteps = std::size_t{1} << 18;
#else
inline constexpr std::size_t kMaxCellSearchSteps = std::size_t{1} << 25;
#endif

// For every point (by x, then y), the cell whose corners are points joined
// by ruling edges, preferring the nearest bottom and then the nearest right;
// a point gives at most one cell. Edges are told apart by the bit patterns
// of their boxes, so two edges with identical boxes count as one. Cells come
// in the order of their top-left points. Past `max_steps` counted
// candidates the search stops and the cells found so far are returned.
std::vector<BBox> cells_from_meetings(const EdgeStore& store, const MeetingPairs& meetings,
                                      std::size_t max_steps = kMaxCellSearchSteps);

// The same over the points of an intersection map.
std::vector<BBox> intersections_to_cells(const EdgeStore& store, const IntersectionMap& intersections,
                                         std::size_t max_steps = kMaxCellSearchSteps);

// intersections_to_cells followed by cells_to_tables, over the meetings;
// the corners of the cells are known from the search, so no map of them is
// built.
std::vector<std::vector<BBox>> tables_from_meetings(const EdgeStore& store, const MeetingPairs& meetings,
                                                   std::size_t max_steps = kMaxCellSearchSteps);

// Cells grouped by shared corners (breadth first from the lowest unvisited
// cell), the groups ordered by their smallest (top, x0) and those of one
// cell dropped.
std::vector<std::vector<BBox>> cells_to_tables(std::vector<BBox> cells);

}  // namespace vostrel::grid
