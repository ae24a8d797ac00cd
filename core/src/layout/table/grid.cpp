#include "layout/table/grid.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "layout/table/key_f64.h"
#include "layout/table/real_order.h"
#include "layout/table/table_ids.h"

namespace vostrel::grid {

namespace {

using KeyList = std::vector<BBoxKey>;
using EdgePoints = std::unordered_map<BBoxKey, std::vector<std::size_t>, BBoxKeyHash>;

void sort_dedup_edge_ids(KeyList& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const BBoxKey& a, const BBoxKey& b) { return a.bits < b.bits; });
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Whether two sorted key lists share a key (a linear merge).
bool edge_lists_intersect(const KeyList& a, const KeyList& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) return true;
    if (a[i].bits < b[j].bits) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

// The cell search over the points of one page. A point is its position in
// `points_`; along a vertical edge points are told apart by y, along a
// horizontal one by x.
class CellFinder {
 public:
  CellFinder(const EdgeStore& store, const IntersectionMap& intersections, std::size_t max_steps)
      : steps_left_(max_steps) {
    points_.reserve(intersections.size());
    for (const auto& entry : intersections) points_.push_back(entry.first);
    std::stable_sort(points_.begin(), points_.end(), PointKeyLess{});
    index_.reserve(points_.size());
    v_keys_.resize(points_.size());
    h_keys_.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
      index_.emplace(points_[i], i);
      const IntersectionIdx& idx = intersections.at(points_[i]);
      for (VEdgeId id : idx.v) v_keys_[i].push_back(BBoxKey::of(edge_box(store[id])));
      for (HEdgeId id : idx.h) h_keys_[i].push_back(BBoxKey::of(edge_box(store[id])));
      sort_dedup_edge_ids(v_keys_[i]);
      sort_dedup_edge_ids(h_keys_[i]);
      for (const BBoxKey& k : v_keys_[i]) on_v_[k].push_back(i);
      for (const BBoxKey& k : h_keys_[i]) on_h_[k].push_back(i);
    }
    for (auto& [key, list] : on_v_) sort_unique_by(list, &PointKey::y);
    for (auto& [key, list] : on_h_) sort_unique_by(list, &PointKey::x);
  }

  std::vector<BBox> cells() const {
    std::vector<BBox> out;
    for (std::size_t p = 0; p < points_.size() && steps_left_ > 0; ++p) {
      if (const std::optional<BBox> cell = cell_at(p)) out.push_back(*cell);
    }
    return out;
  }

 private:
  static BBox edge_box(const EdgeObj& e) { return BBox{e.x0, e.top, e.x1, e.bottom}; }

  // One candidate checked; false once the page's budget is spent.
  bool spend() const {
    if (steps_left_ == 0) return false;
    --steps_left_;
    return true;
  }

  void sort_unique_by(std::vector<std::size_t>& list, KeyF64 PointKey::*coord) const {
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      return KeyF64Less{}(points_[a].*coord, points_[b].*coord);
    });
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }

  // Whether p and q lie on one common edge: a vertical one when they share
  // x, else a horizontal one when they share y.
  bool connects(std::size_t p, std::size_t q) const {
    if (points_[p].x == points_[q].x) return edge_lists_intersect(v_keys_[p], v_keys_[q]);
    if (points_[p].y == points_[q].y) return edge_lists_intersect(h_keys_[p], h_keys_[q]);
    return false;
  }

  // The entry of `p` in the list of `key`, found by `coord`; none when the
  // list does not hold it.
  std::optional<std::size_t> find_in(std::span<const std::size_t> list, std::size_t p,
                                     KeyF64 PointKey::*coord) const {
    const KeyF64 c = points_[p].*coord;
    const auto it = std::lower_bound(list.begin(), list.end(), c, [&](std::size_t q, KeyF64 v) {
      return KeyF64Less{}(points_[q].*coord, v);
    });
    if (it == list.end() || !(points_[*it].*coord == c)) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
  }

  // The points after `p` on the edges of `keys` (below it on vertical edges,
  // right of it on horizontal ones), by `coord`, without repeats. A point on
  // one edge (the usual case) gets a view of that edge's own list, which is
  // sorted and unique already: copying it for every point of a long rule
  // would make a grid cost the cube of its side. Several edges are merged
  // into `merged`.
  std::span<const std::size_t> after(std::size_t p, const KeyList& keys, const EdgePoints& lists,
                                     KeyF64 PointKey::*coord,
                                     std::vector<std::size_t>& merged) const {
    merged.clear();
    std::span<const std::size_t> only;
    size_t sources = 0;
    for (const BBoxKey& k : keys) {
      const auto found = lists.find(k);
      if (found == lists.end()) continue;
      const std::vector<std::size_t>& list = found->second;
      if (const auto at = find_in(list, p, coord)) {
        const std::span<const std::size_t> tail = std::span(list).subspan(*at + 1);
        if (sources++ == 0) {
          only = tail;
        } else {
          if (sources == 2) merged.assign(only.begin(), only.end());
          merged.insert(merged.end(), tail.begin(), tail.end());
        }
      }
    }
    if (sources <= 1) return only;
    sort_unique_by(merged, coord);
    return merged;
  }

  std::size_t count_after(std::size_t p, const KeyList& keys, const EdgePoints& lists,
                          KeyF64 PointKey::*coord) const {
    std::size_t n = 0;
    for (const BBoxKey& k : keys) {
      const auto found = lists.find(k);
      if (found == lists.end()) continue;
      if (const auto at = find_in(found->second, p, coord)) n += found->second.size() - *at - 1;
    }
    return n;
  }

  // The cell of p: over the points below p on its vertical edges (B, by
  // y) and then the points right of it on its horizontal edges (R, by x),
  // the first pair whose far corner C at (x of R, y of B) lies on an edge
  // with R and on an edge with B. So the nearest bottom wins, then the
  // nearest right. Either side may drive the search (same answer); the
  // shorter one does, so a long rule crossed by many rules that never close
  // is not walked once per point on it.
  std::optional<BBox> cell_at(std::size_t p) const {
    const std::size_t n_below = count_after(p, v_keys_[p], on_v_, &PointKey::y);
    if (n_below == 0) return std::nullopt;
    const std::size_t n_right = count_after(p, h_keys_[p], on_h_, &PointKey::x);
    if (n_right == 0) return std::nullopt;
    std::vector<std::size_t> below_merged, right_merged;
    const std::span<const std::size_t> below = after(p, v_keys_[p], on_v_, &PointKey::y, below_merged);
    const std::span<const std::size_t> right = after(p, h_keys_[p], on_h_, &PointKey::x, right_merged);
    std::optional<std::size_t> best_b, best_r;
    if (n_below <= n_right) {
      for (std::size_t b : below) {
        if (!spend()) return std::nullopt;
        if (!connects(p, b)) continue;
        if (const std::optional<std::size_t> r = first_corner(p, b, right, &PointKey::x)) {
          best_b = b;
          best_r = r;
          break;
        }
      }
    } else {
      // The nearest bottom over all R; the first R (by x) keeps a tie.
      for (std::size_t r : right) {
        if (!spend()) return std::nullopt;
        if (!connects(p, r)) continue;
        const std::optional<std::size_t> b = first_corner(p, r, below, &PointKey::y);
        if (b && (!best_b || KeyF64Less{}(points_[*b].y, points_[*best_b].y))) {
          best_b = b;
          best_r = r;
        }
      }
    }
    if (!best_b) return std::nullopt;
    return BBox{points_[p].x.value, points_[p].y.value, points_[*best_r].x.value,
                points_[*best_b].y.value};
  }

  // Given one side of a cell of p (`side`: a point below p when `coord` is
  // x, right of it when `coord` is y), the first point of `others` (the
  // candidates of the other side, by `coord`) that closes the cell. The
  // corner C shares `side`'s line across, so it is one of the points after
  // `side` on its own edges of that direction; when those are fewer than
  // `others`, they are walked instead (same order, same answer).
  std::optional<std::size_t> first_corner(std::size_t p, std::size_t side,
                                          std::span<const std::size_t> others,
                                          KeyF64 PointKey::*coord) const {
    const bool along_x = coord == &PointKey::x;
    const KeyList& side_keys = along_x ? h_keys_[side] : v_keys_[side];
    const EdgePoints& side_lists = along_x ? on_h_ : on_v_;
    auto closes = [&](std::size_t other, std::size_t c) {
      return connects(p, other) && connects(c, other) && connects(c, side);
    };
    if (count_after(side, side_keys, side_lists, coord) < others.size()) {
      std::vector<std::size_t> merged;
      for (std::size_t c : after(side, side_keys, side_lists, coord, merged)) {
        if (!spend()) return std::nullopt;
        const auto at = find_in(others, c, coord);
        if (at && closes(others[*at], c)) return others[*at];
      }
      return std::nullopt;
    }
    for (std::size_t other : others) {
      if (!spend()) return std::nullopt;
      const PointKey corner = along_x ? PointKey{points_[other].x, points_[side].y}
                                      : PointKey{points_[side].x, points_[other].y};
      const auto c = index_.find(corner);
      if (c != index_.end() && closes(other, c->second)) return other;
    }
    return std::nullopt;
  }

  std::vector<PointKey> points_;
  std::unordered_map<PointKey, std::size_t, PointKeyHash> index_;
  std::vector<KeyList> v_keys_;
  std::vector<KeyList> h_keys_;
  EdgePoints on_v_;
  EdgePoints on_h_;
  mutable std::size_t steps_left_;
};

// (top, x0) of a cell; a NaN compares as neither less nor greater.
bool corner_less(const BBox& a, const BBox& b) {
  if (a.top < b.top) return true;
  if (b.top < a.top) return false;
  return a.x0 < b.x0;
}

}  // namespace

std::vector<BBox> intersections_to_cells(const EdgeStore& store, const IntersectionMap& intersections,
                                         std::size_t max_steps) {
  if (intersections.empty()) return {};
  return CellFinder(store, intersections, max_steps).cells();
}

std::vector<std::vector<BBox>> cells_to_tables(std::vector<BBox> cells) {
  std::vector<std::vector<BBox>> out;
  if (cells.empty()) return out;

  std::unordered_map<PointKey, std::vector<std::size_t>, PointKeyHash> corners;
  auto corners_of = [](const BBox& c) {
    return std::array<PointKey, 4>{PointKey{KeyF64(c.x0), KeyF64(c.top)},
                                   PointKey{KeyF64(c.x0), KeyF64(c.bottom)},
                                   PointKey{KeyF64(c.x1), KeyF64(c.top)},
                                   PointKey{KeyF64(c.x1), KeyF64(c.bottom)}};
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    for (const PointKey& k : corners_of(cells[i])) corners[k].push_back(i);
  }

  struct Group {
    std::vector<BBox> cells;
    BBox key;  // holds the smallest (top, x0)
  };
  std::vector<Group> groups;
  std::vector<bool> visited(cells.size(), false);
  std::deque<std::size_t> queue;
  for (std::size_t start = 0; start < cells.size(); ++start) {
    if (visited[start]) continue;
    visited[start] = true;
    queue.push_back(start);
    Group g;
    while (!queue.empty()) {
      const std::size_t c = queue.front();
      queue.pop_front();
      if (g.cells.empty() || corner_less(cells[c], g.key)) g.key = cells[c];
      g.cells.push_back(cells[c]);
      for (const PointKey& k : corners_of(cells[c])) {
        for (std::size_t n : corners.at(k)) {
          if (visited[n]) continue;
          visited[n] = true;
          queue.push_back(n);
        }
      }
    }
    groups.push_back(std::move(g));
  }

  // A NaN corner would make corner_less no strict weak order; the sort
  // uses the NaN-last order, which agrees with it on numbers.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return reals::less_nan_last(std::pair{a.key.top, a.key.x0}, std::pair{b.key.top, b.key.x0});
  });
  for (Group& g : groups) {
    if (g.cells.size() >= 2) out.push_back(std::move(g.cells));
  }
  return out;
}

}  // namespace vostrel::grid
