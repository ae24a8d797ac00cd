// Where vertical and horizontal edges meet within the tolerances.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "layout/table/edge_obj.h"
#include "layout/table/edge_store.h"
#include "layout/table/intersection_idx.h"
#include "layout/table/meeting_pairs.h"

namespace vostrel::intersections {

// Meeting pairs kept per page. A ruled grid has one per crossing, so this
// takes a 2048 x 2048 grid whole; past it the page's tables are not
// searched. The cell search holds a few tens of bytes per pair, but the
// rows and cell texts of the tables it finds about 200 bytes per cell, so
// the limit keeps a page under a gigabyte.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t kMaxIntersectionsPerPage = std::size_t{1} << 16;
#else
inline constexpr std::size_t kMaxIntersectionsPerPage = std::size_t{1} << 22;
#endif

// Whether vertical edge `v` and horizontal edge `h` meet: all six tests
// hold, evaluated exactly as written (NaN fails them). The first two are the
// sweep's (v is active from top - y_tol to bottom + y_tol, ends included),
// the rest the hit test; 1 and 3, and 2 and 4, differ only by rounding.
bool edges_meet(const EdgeObj& v, const EdgeObj& h, double x_tol, double y_tol);

// The store's lists need a layout of the vertical x0 values to be searched:
// none when there are no vertical edges, their extent is not finite, or the
// tolerance makes the search width infinite. Without one nothing meets.
bool has_search_layout(std::span<const EdgeObj> v, double x_tol);

// The sorted edge lists and every meeting point with its pairs. Edges
// without orientation are in neither list. The result is exactly that of
// testing every pair with edges_meet (when a layout exists); a sweep over y
// with the active vertical edges ordered by x0 keeps the cost near the
// number of meeting pairs.
std::pair<EdgeStore, IntersectionMap> edges_to_intersections(std::span<const EdgeObj> edges,
                                                             double x_tol, double y_tol);

// The same meetings, per horizontal edge, at 4 bytes a pair. More than
// `max_pairs` pairs (or edge lists too long for 32-bit ids) give none, with
// `over_limit` set.
std::pair<EdgeStore, MeetingPairs> edges_to_meetings(std::span<const EdgeObj> edges, double x_tol,
                                                     double y_tol,
                                                     std::size_t max_pairs = kMaxIntersectionsPerPage);

}  // namespace vostrel::intersections
