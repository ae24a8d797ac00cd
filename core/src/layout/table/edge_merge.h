// Snapping and joining of ruling edges before intersections are sought:
// nearly collinear edges move onto the mean line of their cluster, then
// collinear pieces that overlap, touch or lie within the gap tolerance are
// joined. Only edges with an orientation come out. Pure functions.
#pragma once

#include <vector>

#include "layout/table/edge_obj.h"
#include "layout/table/orientation.h"

namespace vostrel::edges {

// Vertical edges clustered by x0 (when `x_tolerance` > 0) and horizontal ones
// by top (when `y_tolerance` > 0), each edge moved by its own offset onto its
// cluster's mean. Returns the vertical edges (in cluster order when snapped)
// followed by the horizontal ones; edges without orientation are dropped.
std::vector<EdgeObj> snap_edges(std::vector<EdgeObj> edges, double x_tolerance, double y_tolerance);

// One line's edges (all of `orientation` at one position) sorted by start
// and joined wherever the next starts no later than the current end plus
// `tolerance`. A joined edge is its run's first edge with the end (and the
// length along the line) extended.
std::vector<EdgeObj> join_edge_group(const std::vector<EdgeObj>& edges, Orientation orientation,
                                     double tolerance);

// Snapping (unless both snap tolerances are not positive), then joining line
// by line: all horizontal edges by ascending top, then all vertical edges by
// ascending x0, each line's edges by ascending start.
std::vector<EdgeObj> merge_edges(std::vector<EdgeObj> edges, double snap_x_tolerance,
                                 double snap_y_tolerance, double join_x_tolerance,
                                 double join_y_tolerance);

}  // namespace vostrel::edges
