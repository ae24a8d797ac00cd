/*
 * Tidies ruling edges in two stages, both driven by merge_edges. snap_edges splits the edges by
 * orientation and shifts near neighbours onto a common position; the result is then grouped by
 * orientation and exact position, and join_edge_group fuses the pieces within each group. Snapping
 * has to come first, because edges whose positions differ even in the last bit land in different
 * groups and are not joined. The ordered map that holds the groups also fixes the order of the
 * output.
 */
#include "layout/table/edge_merge.h"

#include <map>
#include <span>
#include <utility>

#include "layout/table/clustering.h"
#include "layout/table/key_f64.h"
#include "layout/table/real_order.h"

namespace vostrel::edges {

namespace {

// Snaps `edges` (one orientation) on the coordinate `pos` points at, moving
// the far coordinate `other` by the same offset. The new position is
// pos + (mean - pos), not the mean itself: the two can differ in the last
// bit, and that decides the join groups.
std::vector<EdgeObj> snap_one_orientation(const std::vector<EdgeObj>& edges, double tolerance,
                                          double EdgeObj::*pos, double EdgeObj::*other) {
  // The clusters hold copies of the edges, so they can be changed below while the input stays as
  // it was.
  auto clusters = clustering::cluster_objects(std::span<const EdgeObj>(edges),
                                              [pos](const EdgeObj& e) { return e.*pos; },
                                              tolerance, false);
  std::vector<EdgeObj> out;
  out.reserve(edges.size());
  for (auto& cluster : clusters) {
    double sum = 0;
    for (const EdgeObj& e : cluster) sum += e.*pos;
    const double mean = sum / static_cast<double>(cluster.size());
    for (EdgeObj& e : cluster) {
      // Edges at 10 and 11 have the mean 10.5 and move by +0.5 and -0.5. Shifting both coordinates
      // by the same offset keeps the edge's thickness, so its stored width and height need no
      // update.
      const double d = mean - e.*pos;
      e.*pos = e.*pos + d;
      e.*other = e.*other + d;
      out.push_back(e);
    }
  }
  return out;
}

double start_of(const EdgeObj& e, Orientation o) { return o == Orientation::Horizontal ? e.x0 : e.top; }

// Join groups in ascending (orientation, position): Horizontal first, then
// positions as numbers with -0.0 == +0.0 and NaN after every number.
struct GroupKeyLess {
  // std::map needs a strict weak ordering, which a plain less-than on doubles does not give once a
  // NaN is among the keys.
  bool operator()(const std::pair<Orientation, KeyF64>& a,
                  const std::pair<Orientation, KeyF64>& b) const {
    if (a.first != b.first) return a.first < b.first;
    return KeyF64Less{}(a.second, b.second);
  }
};

}  // namespace

std::vector<EdgeObj> snap_edges(std::vector<EdgeObj> edges, double x_tolerance, double y_tolerance) {
  std::vector<EdgeObj> v, h;
  for (EdgeObj& e : edges) {
    if (e.orientation == Orientation::Vertical) {
      v.push_back(std::move(e));
    } else if (e.orientation == Orientation::Horizontal) {
      h.push_back(std::move(e));
    }
  }
  if (x_tolerance > 0) v = snap_one_orientation(v, x_tolerance, &EdgeObj::x0, &EdgeObj::x1);
  if (y_tolerance > 0) h = snap_one_orientation(h, y_tolerance, &EdgeObj::top, &EdgeObj::bottom);
  v.insert(v.end(), h.begin(), h.end());
  return v;
}

std::vector<EdgeObj> join_edge_group(const std::vector<EdgeObj>& edges, Orientation orientation,
                                     double tolerance) {
  std::vector<EdgeObj> sorted = edges;
  reals::stable_sort_by_key(sorted, [orientation](const EdgeObj& e) { return start_of(e, orientation); });
  std::vector<EdgeObj> out;
  if (sorted.empty()) return out;
  const bool horizontal = orientation == Orientation::Horizontal;
  double EdgeObj::*end = horizontal ? &EdgeObj::x1 : &EdgeObj::bottom;
  out.push_back(sorted.front());
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const EdgeObj& e = sorted[i];
    // Fetched anew in each round, because push_back may move the elements of `out`.
    EdgeObj& last = out.back();
    // With tolerance 3, pieces 0-10, 12-20, 15-18 and 30-40 become 0-20 and 30-40. Comparing with
    // the last run alone is enough because the pieces are sorted by start.
    if (start_of(e, orientation) <= last.*end + tolerance) {
      // A piece lying inside the run must not pull its end back, as 15-18 would after 12-20.
      if (e.*end > last.*end) {
        last.*end = e.*end;
        if (horizontal) {
          last.width = last.x1 - last.x0;
        } else {
          last.height = last.bottom - last.top;
        }
      }
    } else {
      out.push_back(e);
    }
  }
  return out;
}

std::vector<EdgeObj> merge_edges(std::vector<EdgeObj> edges, double snap_x_tolerance,
                                 double snap_y_tolerance, double join_x_tolerance,
                                 double join_y_tolerance) {
  if (snap_x_tolerance > 0 || snap_y_tolerance > 0)
    edges = snap_edges(std::move(edges), snap_x_tolerance, snap_y_tolerance);

  std::map<std::pair<Orientation, KeyF64>, std::vector<EdgeObj>, GroupKeyLess> groups;
  for (EdgeObj& e : edges) {
    // Needed when snapping was skipped, since it is snap_edges that drops edges without
    // orientation.
    if (!e.orientation) continue;
    const double pos = *e.orientation == Orientation::Vertical ? e.x0 : e.top;
    groups[{*e.orientation, KeyF64(pos)}].push_back(std::move(e));
  }

  std::vector<EdgeObj> out;
  for (const auto& [key, group] : groups) {
    // Joining closes gaps along the line, so horizontal edges use the x tolerance; snapping moves
    // edges across their line and pairs them the other way round.
    const double tolerance =
        key.first == Orientation::Horizontal ? join_x_tolerance : join_y_tolerance;
    for (EdgeObj& e : join_edge_group(group, key.first, tolerance)) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace vostrel::edges
