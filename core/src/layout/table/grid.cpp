#include "layout/table/grid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "layout/table/key_f64.h"
#include "layout/table/real_order.h"
#include "layout/table/table_ids.h"

namespace vostrel::grid {

namespace {

// Runs of one flat list: run k is items[starts[k], starts[k + 1]).
struct Runs {
  std::vector<uint32_t> starts;
  std::vector<uint32_t> items;

  std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
  std::span<const uint32_t> operator[](std::size_t k) const {
    return std::span<const uint32_t>(items).subspan(starts[k], starts[k + 1] - starts[k]);
  }
};

bool holds(std::span<const uint32_t> sorted, uint32_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// The entries of `sorted` after `value`.
std::span<const uint32_t> after(std::span<const uint32_t> sorted, uint32_t value) {
  return sorted.subspan(static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), value) -
                                                 sorted.begin()));
}

// An ascending walk over the union of a few sorted lists, without repeats.
// The lists live in a buffer of the caller's, reused from point to point.
class Union {
 public:
  explicit Union(std::vector<std::span<const uint32_t>>& lists) : lists_(lists) {}

  // An upper bound of the values left: the sum of the list lengths.
  std::size_t bound() const {
    std::size_t n = 0;
    for (const auto& l : lists_) n += l.size();
    return n;
  }
  std::optional<uint32_t> next() {
    if (lists_.size() == 1) {
      if (lists_[0].empty()) return std::nullopt;
      const uint32_t v = lists_[0].front();
      lists_[0] = lists_[0].subspan(1);
      return v;
    }
    std::optional<uint32_t> low;
    for (const auto& l : lists_) {
      if (!l.empty() && (!low || l.front() < *low)) low = l.front();
    }
    if (low) {
      for (auto& l : lists_) {
        if (!l.empty() && l.front() == *low) l = l.subspan(1);
      }
    }
    return low;
  }

 private:
  std::vector<std::span<const uint32_t>>& lists_;
};

// The cell search over the points of one page. Edges with bit-identical
// boxes are one edge. Vertical edges with equal x0 form a column and
// horizontal edges with equal top a row, numbered in the order of reals, so
// a point is a (column, row) pair and comparing indices compares positions.
// Points are numbered by column, then row: the order in which they look for
// their cells. Per point the edges through it, per edge the points on it.
class CellFinder {
 public:
  CellFinder(const EdgeStore& store, const MeetingPairs& meetings, std::size_t max_steps)
      : steps_left_(max_steps) {
    const std::vector<uint32_t> v_dense = dense_edges(store.v, meetings, true, col_x_);
    const std::vector<uint32_t> h_dense = dense_edges(store.h, meetings, false, row_y_);
    build_points(meetings, v_dense, h_dense);
  }

  // Cells, and when `corners` is given the four corners of each as point
  // numbers, in the order (x0, top), (x0, bottom), (x1, top), (x1, bottom).
  std::size_t point_count() const { return col_points_.items.size(); }

  std::vector<BBox> cells(std::vector<uint32_t>* corners = nullptr) {
    corners_ = corners;
    std::vector<BBox> out;
    // A point gives at most one cell; ruled grids give one almost everywhere.
    out.reserve(point_count());
    if (corners_) corners_->reserve(4 * point_count());
    for (std::size_t c = 0; c < col_x_.size() && !stopped_; ++c) {
      const std::span<const uint32_t> rows = col_points_[c];
      for (std::size_t k = 0; k < rows.size() && !stopped_; ++k) {
        free_steps_ = kFreeStepsPerPoint;
        const std::size_t point = col_points_.starts[c] + k;
        if (const std::optional<BBox> cell = cell_at(static_cast<uint32_t>(c), rows[k], point)) {
          out.push_back(*cell);
        }
      }
    }
    return out;
  }

 private:
  // A point that closes its cell at its nearest corners takes two steps;
  // these are not counted against the page's budget, so a ruled grid of any
  // size never meets it.
  static constexpr int kFreeStepsPerPoint = 2;

  // Per edge of `list`: its index among the distinct edges that meet
  // something (ordered by position, then by id), or UINT32_MAX. Fills the
  // position of each column (row) into `at`.
  std::vector<uint32_t> dense_edges(const std::vector<EdgeObj>& list, const MeetingPairs& meetings,
                                    bool vertical, std::vector<double>& at) {
    std::vector<bool> meets(list.size(), false);
    if (vertical) {
      for (uint32_t i : meetings.v) meets[i] = true;
    } else {
      for (std::size_t j = 0; j < meetings.h_count(); ++j) meets[j] = !meetings.of(j).empty();
    }
    // One id per distinct box: the first.
    std::unordered_map<BBoxKey, uint32_t, BBoxKeyHash> first;
    std::vector<uint32_t> canon(list.size(), UINT32_MAX);
    std::vector<uint32_t> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!meets[i]) continue;
      const EdgeObj& e = list[i];
      const auto [it, fresh] = first.emplace(BBoxKey::of(BBox{e.x0, e.top, e.x1, e.bottom}),
                                             static_cast<uint32_t>(i));
      canon[i] = it->second;
      if (fresh) ids.push_back(static_cast<uint32_t>(i));
    }
    auto pos = [&](uint32_t i) { return KeyF64(vertical ? list[i].x0 : list[i].top); };
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return KeyF64Less{}(pos(a), pos(b)); });
    std::vector<uint32_t> dense(list.size(), UINT32_MAX);
    std::vector<uint32_t>& line = vertical ? v_line_ : h_line_;
    for (std::size_t d = 0; d < ids.size(); ++d) {
      if (d == 0 || !(pos(ids[d]) == pos(ids[d - 1]))) at.push_back(pos(ids[d]).value);
      dense[ids[d]] = static_cast<uint32_t>(d);
      line.push_back(static_cast<uint32_t>(at.size() - 1));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (canon[i] != UINT32_MAX) dense[i] = dense[canon[i]];
    }
    return dense;
  }

  // The points of each column with the edges through them, the same by
  // row, and the points on each edge; built one side at a time so the
  // working lists of one side are gone before the next.
  void build_points(const MeetingPairs& meetings, const std::vector<uint32_t>& v_dense,
                    const std::vector<uint32_t>& h_dense) {
    struct Entry {
      uint32_t across;  // the row of a column's point, the column of a row's
      uint32_t edge;
      auto operator<=>(const Entry&) const = default;
    };
    auto side = [&](bool by_column, Runs& line_points, Runs& point_edges, Runs& edge_points) {
      const std::size_t lines = by_column ? col_x_.size() : row_y_.size();
      const std::vector<uint32_t>& own_line = by_column ? v_line_ : h_line_;
      std::vector<uint32_t> fill(lines + 1, 0);
      auto each_pair = [&](auto&& f) {
        for (std::size_t j = 0; j < meetings.h_count(); ++j) {
          for (uint32_t i : meetings.of(j)) {
            const uint32_t v = v_dense[i], h = h_dense[j];
            if (by_column) {
              f(v_line_[v], Entry{h_line_[h], v});
            } else {
              f(h_line_[h], Entry{v_line_[v], h});
            }
          }
        }
      };
      each_pair([&](uint32_t line, const Entry&) { ++fill[line + 1]; });
      for (std::size_t k = 0; k < lines; ++k) fill[k + 1] += fill[k];
      std::vector<Entry> entries(meetings.size());
      {
        std::vector<uint32_t> next(fill.begin(), fill.end() - 1);
        each_pair([&](uint32_t line, const Entry& e) { entries[next[line]++] = e; });
      }
      line_points.starts.assign(1, 0);
      point_edges.starts.assign(1, 0);
      for (std::size_t k = 0; k < lines; ++k) {
        const auto first = entries.begin() + fill[k], last = entries.begin() + fill[k + 1];
        std::sort(first, last);
        for (auto it = first; it != last; ++it) {
          if (it != first && it->across == (it - 1)->across) {
            if (it->edge != (it - 1)->edge) point_edges.items.push_back(it->edge);
            point_edges.starts.back() = static_cast<uint32_t>(point_edges.items.size());
            continue;
          }
          line_points.items.push_back(it->across);
          point_edges.items.push_back(it->edge);
          point_edges.starts.push_back(static_cast<uint32_t>(point_edges.items.size()));
        }
        line_points.starts.push_back(static_cast<uint32_t>(line_points.items.size()));
      }
      entries = {};
      // The points on each edge, in point order: ascending along its line.
      edge_points.starts.assign(own_line.size() + 1, 0);
      for (uint32_t e : point_edges.items) ++edge_points.starts[e + 1];
      for (std::size_t e = 0; e < own_line.size(); ++e) edge_points.starts[e + 1] += edge_points.starts[e];
      edge_points.items.resize(point_edges.items.size());
      std::vector<uint32_t> next(edge_points.starts.begin(), edge_points.starts.end() - 1);
      for (std::size_t k = 0; k < lines; ++k) {
        for (uint32_t p = line_points.starts[k]; p < line_points.starts[k + 1]; ++p) {
          for (uint32_t e : point_edges[p]) edge_points.items[next[e]++] = line_points.items[p];
        }
      }
    };
    side(true, col_points_, point_v_, v_rows_);
    side(false, row_points_, point_h_, h_cols_);
  }

  // One candidate looked at; false once the page's budget is spent.
  bool spend() {
    if (free_steps_ > 0) {
      --free_steps_;
      return true;
    }
    if (steps_left_ == 0) {
      stopped_ = true;
      return false;
    }
    --steps_left_;
    return true;
  }

  // The vertical (horizontal) edges through the point at column c, row r;
  // the point must exist.
  std::span<const uint32_t> v_edges(uint32_t c, uint32_t r) const {
    return point_v_[point_in(col_points_, c, r)];
  }
  std::span<const uint32_t> h_edges(uint32_t r, uint32_t c) const {
    return point_h_[point_in(row_points_, r, c)];
  }
  static std::size_t point_in(const Runs& line_points, uint32_t line, uint32_t across) {
    const std::span<const uint32_t> list = line_points[line];
    return line_points.starts[line] +
           static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), across) - list.begin());
  }

  // Whether one of `edges` has a point at `at` along its line.
  static bool any_holds(const Runs& edge_points, std::span<const uint32_t> edges, uint32_t at) {
    for (uint32_t e : edges) {
      if (holds(edge_points[e], at)) return true;
    }
    return false;
  }

  void tails(const Runs& edge_points, std::span<const uint32_t> edges, uint32_t from,
             std::vector<std::span<const uint32_t>>& out) const {
    out.clear();
    for (uint32_t e : edges) out.push_back(after(edge_points[e], from));
  }

  // The cell of the point P at column c, row r: over the points below P on
  // its vertical edges (B, by row) and then the points right of it on its
  // horizontal edges (R, by column), the first pair whose far corner C at
  // (column of R, row of B) lies on a vertical edge with R and on a
  // horizontal edge with B. So the nearest bottom wins, then the nearest
  // right. The shorter side drives (same answer), so a long rule crossed by
  // many rules that never close is not walked once per point on it.
  std::optional<BBox> cell_at(uint32_t c, uint32_t r, std::size_t point) {
    const std::span<const uint32_t> pv = point_v_[point];
    const std::span<const uint32_t> ph = h_edges(r, c);
    // C is on a vertical edge of R that reaches row rb, and on a
    // horizontal edge of B that reaches column rc.
    auto down_to = [&](uint32_t rc, uint32_t rb) { return any_holds(v_rows_, v_edges(rc, r), rb); };
    auto across_to = [&](uint32_t rb, uint32_t rc) { return any_holds(h_cols_, h_edges(rb, c), rc); };
    if (pv.size() == 1 && ph.size() == 1) {
      // One edge each way (a ruled grid): the nearest corners first, as
      // the walks below would take them.
      const std::span<const uint32_t> below = after(v_rows_[pv[0]], r);
      const std::span<const uint32_t> right = after(h_cols_[ph[0]], c);
      if (below.empty() || right.empty()) return std::nullopt;
      // Within the point's free steps.
      if (down_to(right[0], below[0]) && across_to(below[0], right[0])) return cell(c, r, right[0], below[0]);
    }
    tails(v_rows_, pv, r, below_);
    tails(h_cols_, ph, c, right_);
    const std::size_t n_below = Union(below_).bound();
    const std::size_t n_right = Union(right_).bound();
    if (n_below == 0 || n_right == 0) return std::nullopt;

    if (n_below <= n_right) {
      Union below(below_);
      while (const std::optional<uint32_t> rb = below.next()) {
        if (!spend()) return std::nullopt;
        // Over P's right points, or over the points right of B on its own
        // edges when those are fewer (C is one of them).
        tails(h_cols_, h_edges(*rb, c), c, inner_);
        const bool from_b = Union(inner_).bound() < n_right;
        if (!from_b) tails(h_cols_, ph, c, inner_);
        Union walk(inner_);
        while (const std::optional<uint32_t> rc = walk.next()) {
          if (!spend()) return std::nullopt;
          const bool ok = from_b ? any_holds(h_cols_, ph, *rc) && down_to(*rc, *rb)
                                 : down_to(*rc, *rb) && across_to(*rb, *rc);
          if (ok) return cell(c, r, *rc, *rb);
        }
      }
      return std::nullopt;
    }

    // Right points drive: each looks for its nearest bottom above the best
    // found so far, so the first R keeps a tie, and the walk ends once the
    // nearest bottom of all is reached.
    const uint32_t nearest = *Union(below_).next();
    tails(v_rows_, pv, r, below_);
    std::optional<uint32_t> best_rb, best_rc;
    Union right(right_);
    while (const std::optional<uint32_t> rc = right.next()) {
      if (!spend()) return std::nullopt;
      const std::span<const uint32_t> rv = v_edges(*rc, r);
      tails(v_rows_, rv, r, inner_);
      const bool from_r = Union(inner_).bound() < n_below;
      if (!from_r) tails(v_rows_, pv, r, inner_);
      Union walk(inner_);
      while (const std::optional<uint32_t> rb = walk.next()) {
        if (best_rb && *rb >= *best_rb) break;
        if (!spend()) return std::nullopt;
        const bool ok = from_r ? any_holds(v_rows_, pv, *rb) && across_to(*rb, *rc)
                               : any_holds(v_rows_, rv, *rb) && across_to(*rb, *rc);
        if (ok) {
          best_rb = rb;
          best_rc = rc;
          break;
        }
      }
      if (best_rb == nearest) break;
    }
    if (!best_rb) return std::nullopt;
    return cell(c, r, *best_rc, *best_rb);
  }

  BBox cell(uint32_t c, uint32_t r, uint32_t rc, uint32_t rb) const {
    if (corners_) {
      for (const auto& [col, row] : {std::pair{c, r}, std::pair{c, rb}, std::pair{rc, r}, std::pair{rc, rb}}) {
        corners_->push_back(static_cast<uint32_t>(point_in(col_points_, col, row)));
      }
    }
    return BBox{col_x_[c], row_y_[r], col_x_[rc], row_y_[rb]};
  }

  std::vector<double> col_x_, row_y_;  // position of each column, row
  std::vector<uint32_t> v_line_;       // column of each distinct vertical edge
  std::vector<uint32_t> h_line_;       // row of each distinct horizontal edge
  Runs col_points_;                    // per column: rows of its points
  Runs point_v_;                       // per point: its vertical edges
  Runs row_points_;                    // per row: columns of its points
  Runs point_h_;                       // per point of a row: its horizontal edges
  Runs v_rows_;                        // per vertical edge: rows of its points
  Runs h_cols_;                        // per horizontal edge: columns of its points
  std::vector<std::span<const uint32_t>> below_, right_, inner_;
  std::vector<uint32_t>* corners_ = nullptr;
  std::size_t steps_left_;
  int free_steps_ = 0;
  bool stopped_ = false;
};

// The meetings of an intersection map, per horizontal id.
MeetingPairs meetings_of(const EdgeStore& store, const IntersectionMap& intersections) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (h, v)
  for (const auto& [point, idx] : intersections) {
    for (std::size_t k = 0; k < idx.v.size() && k < idx.h.size(); ++k) {
      pairs.emplace_back(idx.h[k].value, idx.v[k].value);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  MeetingPairs out;
  out.starts.assign(store.h.size() + 1, 0);
  for (const auto& [h, v] : pairs) {
    ++out.starts[h + 1];
    out.v.push_back(static_cast<uint32_t>(v));
  }
  for (std::size_t j = 0; j < store.h.size(); ++j) out.starts[j + 1] += out.starts[j];
  out.counted = out.v.size();
  return out;
}

// Dense ids of corners (points compared as map keys), from an
// open-addressed table that doubles at half load.
class CornerIds {
 public:
  uint32_t id_of(const PointKey& p) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = PointKeyHash{}(p) & mask;; at = (at + 1) & mask) {
      Slot& s = slots_[at];
      if (s.id == kEmpty) {
        s = Slot{p, static_cast<uint32_t>(size_)};
        return static_cast<uint32_t>(size_++);
      }
      if (s.key == p) return s.id;
    }
  }
  std::size_t size() const { return size_; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    PointKey key;
    uint32_t id = kEmpty;
  };
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == kEmpty) continue;
      std::size_t at = PointKeyHash{}(s.key) & mask;
      while (slots_[at].id != kEmpty) at = (at + 1) & mask;
      slots_[at] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// (top, x0) of a cell; a NaN compares as neither less nor greater.
bool corner_less(const BBox& a, const BBox& b) {
  if (a.top < b.top) return true;
  if (b.top < a.top) return false;
  return a.x0 < b.x0;
}

}  // namespace

std::vector<BBox> cells_from_meetings(const EdgeStore& store, const MeetingPairs& meetings,
                                      std::size_t max_steps) {
  if (meetings.size() == 0) return {};
  return CellFinder(store, meetings, max_steps).cells();
}

std::vector<BBox> intersections_to_cells(const EdgeStore& store, const IntersectionMap& intersections,
                                         std::size_t max_steps) {
  if (intersections.empty()) return {};
  return cells_from_meetings(store, meetings_of(store, intersections), max_steps);
}

namespace {

// Tables from cells whose corners are numbered (four per cell, in the
// order of cells_to_tables): `n_corners` numbers in all.
std::vector<std::vector<BBox>> group_cells(const std::vector<BBox>& cells, std::vector<uint32_t> corner,
                                           std::size_t n_corners) {
  std::vector<std::vector<BBox>> out;
  if (cells.empty()) return out;
  // Corner -> the cells at it, ascending, as one flat list.
  std::vector<uint32_t> start(n_corners + 1, 0);
  for (uint32_t c : corner) ++start[c + 1];
  for (std::size_t c = 0; c < n_corners; ++c) start[c + 1] += start[c];
  std::vector<uint32_t> at_corner(corner.size());
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < corner.size(); ++e) at_corner[next[corner[e]]++] = static_cast<uint32_t>(e / 4);
  }

  struct Group {
    std::size_t first, last;  // range of `order`
    BBox key;                 // holds the smallest (top, x0)
  };
  std::vector<Group> groups;
  std::vector<bool> visited(cells.size(), false);
  // Cells in the order taken from the queue: each group's queue is a
  // range of it.
  std::vector<uint32_t> order;
  order.reserve(cells.size());
  for (std::size_t s = 0; s < cells.size(); ++s) {
    if (visited[s]) continue;
    visited[s] = true;
    Group g{order.size(), 0, cells[s]};
    order.push_back(static_cast<uint32_t>(s));
    for (std::size_t head = g.first; head < order.size(); ++head) {
      const uint32_t c = order[head];
      if (corner_less(cells[c], g.key)) g.key = cells[c];
      for (std::size_t k = 0; k < 4; ++k) {
        const uint32_t id = corner[4 * std::size_t{c} + k];
        for (uint32_t p = start[id]; p < start[id + 1]; ++p) {
          const uint32_t n = at_corner[p];
          if (visited[n]) continue;
          visited[n] = true;
          order.push_back(n);
        }
      }
    }
    g.last = order.size();
    groups.push_back(g);
  }
  corner = {};
  at_corner = {};
  start = {};

  // A NaN corner would make corner_less no strict weak order; the sort
  // uses the NaN-last order, which agrees with it on numbers.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return reals::less_nan_last(std::pair{a.key.top, a.key.x0}, std::pair{b.key.top, b.key.x0});
  });
  for (const Group& g : groups) {
    if (g.last - g.first < 2) continue;
    std::vector<BBox>& table = out.emplace_back();
    table.reserve(g.last - g.first);
    for (std::size_t k = g.first; k < g.last; ++k) table.push_back(cells[order[k]]);
  }
  return out;
}

}  // namespace

std::vector<std::vector<BBox>> tables_from_meetings(const EdgeStore& store, const MeetingPairs& meetings,
                                                   std::size_t max_steps) {
  if (meetings.size() == 0) return {};
  std::vector<uint32_t> corners;
  std::vector<BBox> cells;
  std::size_t points = 0;
  {
    CellFinder finder(store, meetings, max_steps);
    cells = finder.cells(&corners);
    points = finder.point_count();
  }
  return group_cells(cells, std::move(corners), points);
}

std::vector<std::vector<BBox>> cells_to_tables(std::vector<BBox> cells) {
  // Corners numbered through an open-addressed table of their keys.
  CornerIds ids;
  std::vector<uint32_t> corner(4 * cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const BBox& c = cells[i];
    const PointKey keys[4] = {PointKey{KeyF64(c.x0), KeyF64(c.top)}, PointKey{KeyF64(c.x0), KeyF64(c.bottom)},
                              PointKey{KeyF64(c.x1), KeyF64(c.top)}, PointKey{KeyF64(c.x1), KeyF64(c.bottom)}};
    for (std::size_t k = 0; k < 4; ++k) corner[4 * i + k] = ids.id_of(keys[k]);
  }
  const std::size_t n_corners = ids.size();
  ids = CornerIds();
  return group_cells(cells, std::move(corner), n_corners);
}

}  // namespace vostrel::grid
