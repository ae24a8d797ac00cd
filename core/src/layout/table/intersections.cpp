#include "layout/table/intersections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "layout/table/real_order.h"

namespace vostrel::intersections {

namespace {

// Narrowest search width when the tolerance is tiny but positive.
constexpr double kMinSearchWidth = 1e-6;

enum class EventKind : uint8_t { AddV = 0, QueryH = 1, RemoveV = 2 };

struct Event {
  double y;
  EventKind kind;
  std::size_t idx;
};

}  // namespace

bool edges_meet(const EdgeObj& v, const EdgeObj& h, double x_tol, double y_tol) {
  return v.top - y_tol <= h.top && h.top <= v.bottom + y_tol && v.top <= h.top + y_tol &&
         v.bottom >= h.top - y_tol && h.x0 - x_tol <= v.x0 && v.x0 <= h.x1 + x_tol;
}

bool has_search_layout(std::span<const EdgeObj> v, double x_tol) {
  if (v.empty()) return false;
  const double min_x = reals::fold_min(v, [](const EdgeObj& e) { return e.x0; });
  const double max_x = reals::fold_max(v, [](const EdgeObj& e) { return e.x0; });
  if (!std::isfinite(min_x) || !std::isfinite(max_x)) return false;
  const double lo = min_x - x_tol;
  const double hi = x_tol + max_x;
  const double range = reals::max_num(hi - lo, 0.0);
  const double width = x_tol > 0 ? reals::max_num(2 * x_tol, kMinSearchWidth)
                                 : reals::max_num(range / static_cast<double>(v.size()), 1.0);
  return width < reals::kInf;
}

std::pair<EdgeStore, MeetingPairs> edges_to_meetings(std::span<const EdgeObj> edges, double x_tol,
                                                     double y_tol, std::size_t max_pairs) {
  EdgeStore store;
  for (const EdgeObj& e : edges) {
    if (e.orientation == Orientation::Vertical) {
      store.v.push_back(e);
    } else if (e.orientation == Orientation::Horizontal) {
      store.h.push_back(e);
    }
  }
  reals::stable_sort_by_key(store.v, [](const EdgeObj& e) { return std::pair{e.x0, e.top}; });
  reals::stable_sort_by_key(store.h, [](const EdgeObj& e) { return std::pair{e.top, e.x0}; });

  MeetingPairs result;
  if (!has_search_layout(store.v, x_tol) || store.h.empty()) return {std::move(store), std::move(result)};
  if (store.v.size() > UINT32_MAX || store.h.size() >= UINT32_MAX) {
    result.over_limit = true;
    return {std::move(store), std::move(result)};
  }
  max_pairs = std::min<std::size_t>(max_pairs, UINT32_MAX);

  const std::vector<EdgeObj>& v = store.v;
  const std::vector<EdgeObj>& h = store.h;

  // Edges whose sweep bounds or positions are NaN fail the meeting tests and
  // never take part, so every key below is a number. A vertical edge is
  // active for a query at y when top - y_tol <= y <= bottom + y_tol.
  std::vector<Event> events;
  events.reserve(2 * v.size() + h.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double add = v[i].top - y_tol;
    const double remove = v[i].bottom + y_tol;
    if (std::isnan(v[i].x0) || !(add <= remove)) continue;
    events.push_back({add, EventKind::AddV, i});
    events.push_back({remove, EventKind::RemoveV, i});
  }
  for (std::size_t j = 0; j < h.size(); ++j) {
    if (std::isnan(h[j].top) || !(h[j].x0 - x_tol <= x_tol + h[j].x1)) continue;
    events.push_back({h[j].top, EventKind::QueryH, j});
  }
  // At one y, edges are added before and removed after the queries there.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.y != b.y) return a.y < b.y;
    return a.kind < b.kind;
  });

  // The vertical list is ordered by x0 (NaN last), so the active ids in
  // ascending order are the active edges by x0, and a query's x range is a
  // range of ids. Each query appends its run of ids, ascending; the runs
  // are put in horizontal order at the end.
  const auto numeric_end = std::partition_point(
      v.begin(), v.end(), [](const EdgeObj& e) { return !std::isnan(e.x0); });
  std::set<std::size_t> active;
  std::vector<uint32_t> found;
  std::vector<uint32_t> count(h.size() + 1, 0);
  std::vector<uint32_t> run_start(h.size(), 0);
  for (const Event& ev : events) {
    switch (ev.kind) {
      case EventKind::AddV: active.insert(ev.idx); break;
      case EventKind::RemoveV: active.erase(ev.idx); break;
      case EventKind::QueryH: {
        const EdgeObj& he = h[ev.idx];
        const double x_min = he.x0 - x_tol;
        const double x_max = x_tol + he.x1;
        const auto first = std::partition_point(
            v.begin(), numeric_end, [x_min](const EdgeObj& e) { return e.x0 < x_min; });
        const auto last = std::partition_point(
            first, numeric_end, [x_max](const EdgeObj& e) { return !(x_max < e.x0); });
        const std::size_t lo = static_cast<std::size_t>(first - v.begin());
        const std::size_t hi = static_cast<std::size_t>(last - v.begin());
        run_start[ev.idx] = static_cast<uint32_t>(found.size());
        for (auto it = active.lower_bound(lo); it != active.end() && *it < hi; ++it) {
          if (!edges_meet(v[*it], he, x_tol, y_tol)) continue;
          if (found.size() >= max_pairs) {
            result.over_limit = true;
            result.counted = found.size() + 1;
            return {std::move(store), std::move(result)};
          }
          found.push_back(static_cast<uint32_t>(*it));
        }
        count[ev.idx] = static_cast<uint32_t>(found.size() - run_start[ev.idx]);
        break;
      }
    }
  }

  result.starts.assign(h.size() + 1, 0);
  for (std::size_t j = 0; j < h.size(); ++j) result.starts[j + 1] = result.starts[j] + count[j];
  count.clear();
  count.shrink_to_fit();
  result.v.resize(found.size());
  for (std::size_t j = 0; j < h.size(); ++j) {
    std::copy_n(found.begin() + run_start[j], result.starts[j + 1] - result.starts[j],
                result.v.begin() + result.starts[j]);
  }
  result.counted = result.v.size();
  return {std::move(store), std::move(result)};
}

std::pair<EdgeStore, IntersectionMap> edges_to_intersections(std::span<const EdgeObj> edges,
                                                             double x_tol, double y_tol) {
  auto [store, meetings] = edges_to_meetings(edges, x_tol, y_tol);
  // By horizontal id, then vertical id: a point's key is that of its
  // first pair in sweep order.
  std::unordered_map<PointKey, std::vector<std::pair<VEdgeId, HEdgeId>>, PointKeyHash> pairs;
  for (std::size_t j = 0; j < meetings.h_count(); ++j) {
    for (uint32_t i : meetings.of(j)) {
      pairs[PointKey{KeyF64(store.v[i].x0), KeyF64(store.h[j].top)}].emplace_back(VEdgeId{i}, HEdgeId{j});
    }
  }
  IntersectionMap result;
  result.reserve(pairs.size());
  for (auto& [point, list] : pairs) {
    std::sort(list.begin(), list.end());
    IntersectionIdx idx;
    idx.v.reserve(list.size());
    idx.h.reserve(list.size());
    for (const auto& [vid, hid] : list) {
      idx.v.push_back(vid);
      idx.h.push_back(hid);
    }
    result.emplace(point, std::move(idx));
  }
  return {std::move(store), std::move(result)};
}

}  // namespace vostrel::intersections
