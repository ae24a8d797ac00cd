// Cells from intersection points and tables from cells, and the assignment
// of characters to cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "layout/table/grid.h"
#include "layout/table/intersections.h"
#include "layout/table/table.h"
#include "table/table_support.h"

namespace vostrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");


using Edges = std::vector<EdgeObj>;
using Cells = std::vector<BBox>;

Cells cells_of(const Edges& edges, double tol = 0) {
  const auto [store, points] = intersections::edges_to_intersections(edges, tol, tol);
  return grid::intersections_to_cells(store, points);
}


TEST(IntersectionsToCellsTest, Shapes) {
  struct Case {
    const char* name;
    Edges edges;
    double tol;
    Cells expected;
  };
  Edges missing = rules({0, 10, 20, 30}, {0, 20});
  missing.push_back(horiz(10, 0, 10));
  missing.push_back(horiz(10, 20, 30));
  const Case cases[] = {
      {"nothing", {}, 0, {}},
      {"2 x 2 grid: by x, then y, of the top-left corners",
       rules({0, 50, 100}, {0, 50, 100}), 0,
       {{0, 0, 50, 50}, {0, 50, 50, 100}, {50, 0, 100, 50}, {50, 50, 100, 100}}},
      {"a lone rectangle", rules({0, 10}, {0, 5}), 0, {{0, 0, 10, 5}}},
      {"a missing interior rule gives a tall cell", missing, 0,
       {{0, 0, 10, 10}, {0, 10, 10, 20}, {10, 0, 20, 20}, {20, 0, 30, 10}, {20, 10, 30, 20}}},
      // The stub at x 10 does not reach y 10, so the nearest bottom closes
      // only with the farther right corner: the wider cell, not a taller one.
      {"the nearest bottom wins over the nearest right",
       {vert(0, 0, 20), vert(10, 0, 5), vert(20, 0, 20), horiz(0, 0, 20), horiz(10, 0, 20), horiz(20, 0, 20)}, 0,
       {{0, 0, 20, 10}, {0, 10, 20, 20}}},
      // Overlapping pieces at x 0 share no edge through both ends.
      {"two pieces of one line do not connect",
       {vert(0, 0, 10), vert(0, 5, 20), vert(10, 0, 20), horiz(0, 0, 10), horiz(20, 0, 10)}, 0, {}},
      {"bit-identical edges count as one",
       {vert(0, 0, 10), vert(0, 0, 10), vert(10, 0, 10), horiz(0, 0, 10), horiz(10, 0, 10), horiz(10, 0, 10)}, 0,
       {{0, 0, 10, 10}}},
      {"a rule within the tolerance of an end keeps its own x",
       {vert(0, 0, 10), vert(52, 0, 10), horiz(0, 0, 50), horiz(10, 0, 50)}, 3, {{0, 0, 52, 10}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cells_of(c.edges, c.tol), c.expected) << c.name;
}

// The cell rule over the points and the edges through them, without the
// per-edge lists: a point P takes, over its lower neighbours B (by y) and
// then its right neighbours R (by x), the first pair whose far corner C
// lies on an edge with R and on an edge with B.
Cells reference_cells(const EdgeStore& store, const IntersectionMap& map) {
  struct Pt {
    double x, y;
    std::vector<BBoxKey> v, h;
  };
  std::vector<Pt> pts;
  for (const auto& [k, idx] : map) {
    Pt p{k.x.value, k.y.value, {}, {}};
    for (VEdgeId id : idx.v) p.v.push_back(BBoxKey::of({store[id].x0, store[id].top, store[id].x1, store[id].bottom}));
    for (HEdgeId id : idx.h) p.h.push_back(BBoxKey::of({store[id].x0, store[id].top, store[id].x1, store[id].bottom}));
    pts.push_back(p);
  }
  std::sort(pts.begin(), pts.end(), [](const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto share = [](const std::vector<BBoxKey>& a, const std::vector<BBoxKey>& b) {
    for (const BBoxKey& k : a)
      if (std::find(b.begin(), b.end(), k) != b.end()) return true;
    return false;
  };
  auto find = [&](double x, double y) -> const Pt* {
    for (const Pt& p : pts)
      if (p.x == x && p.y == y) return &p;
    return nullptr;
  };
  Cells out;
  for (const Pt& p : pts) {
    std::vector<const Pt*> below, right;
    for (const Pt& q : pts) {
      if (q.x == p.x && q.y > p.y && share(p.v, q.v)) below.push_back(&q);
      if (q.y == p.y && q.x > p.x && share(p.h, q.h)) right.push_back(&q);
    }
    bool done = false;
    for (const Pt* b : below) {
      for (const Pt* r : right) {
        const Pt* c = find(r->x, b->y);
        if (c && share(c->v, r->v) && share(c->h, b->h)) {
          out.push_back({p.x, p.y, r->x, b->y});
          done = true;
          break;
        }
      }
      if (done) break;
    }
  }
  return out;
}

TEST(IntersectionsToCellsTest, EqualsTheCellRuleOnRandomRules) {
  // Rules on a small lattice, many of them broken or overlapping, so that
  // points often fail to close and both search paths are taken.
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    Edges edges;
    const int n = 4 + static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) {
      const double at = static_cast<double>(rng() % 8) * 10;
      double a = static_cast<double>(rng() % 8) * 10, b = static_cast<double>(rng() % 8) * 10;
      if (b < a) std::swap(a, b);
      if (rng() % 2) edges.push_back(vert(at, a, b));
      else edges.push_back(horiz(at, a, b));
    }
    const auto [store, points] = intersections::edges_to_intersections(edges, 0, 0);
    EXPECT_EQ(grid::intersections_to_cells(store, points), reference_cells(store, points)) << "trial " << trial;
  }
}

TEST(IntersectionsToCellsTest, LongRulesThatNeverCloseStayCheap) {
  // A cross of two long rules, 10,000 rules crossing only the vertical one
  // and 10,000 crossing only the horizontal one: the crossing point has
  // 10,000 candidates each way and no cell, and every point on the long
  // rules has thousands of candidates one way and none the other.
  Edges edges = {vert(0, -1, 200000), horiz(0, -1, 200000)};
  for (int i = 1; i <= 10000; ++i) {
    edges.push_back(horiz(i * 10.0, -1, 1));
    edges.push_back(vert(i * 10.0, -1, 1));
  }
  EXPECT_TRUE(cells_of(edges).empty());
}

TEST(IntersectionsToCellsTest, StepBudgetKeepsTheCellsFoundSoFar) {
  // A small grid, a cross whose point looks at 1,000 candidates each way
  // without closing a cell, and a second grid to its right.
  Edges edges = rules({0, 10, 20}, {0, 10, 20});
  for (const EdgeObj& e : rules({5000, 5010, 5020}, {0, 10, 20})) edges.push_back(e);
  edges.push_back(vert(100, 100, 20000));
  edges.push_back(horiz(100, 100, 4000));
  for (int i = 1; i <= 1000; ++i) {
    edges.push_back(horiz(100 + i * 10.0, 99, 101));
    edges.push_back(vert(100 + i * 3.0, 99, 101));
  }
  const auto [store, points] = intersections::edges_to_intersections(edges, 0, 0);
  const Cells all = grid::intersections_to_cells(store, points);
  ASSERT_EQ(all.size(), 8u);
  const Cells cut = grid::intersections_to_cells(store, points, 50);
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), all.begin()));

  // A regular grid needs no budget at all: each point closes its cell at
  // its nearest corners.
  std::vector<double> at;
  for (int i = 0; i <= 40; ++i) at.push_back(i * 10.0);
  const auto [grid_store, grid_points] = intersections::edges_to_intersections(rules(at, at), 0, 0);
  EXPECT_EQ(grid::intersections_to_cells(grid_store, grid_points, 0).size(), 1600u);
}

// Rules as spreadsheets and timetables draw them: missing segments (cells
// spanning rows or columns), every cell drawn as its own rectangle, rules
// drawn twice, rules broken where they cross. Each case against the cell
// rule tested point by point.
TEST(IntersectionsToCellsTest, DrawnGridsFollowTheCellRule) {
  // Segments of a lattice of `cols` x `rows` cells, 10 apart: a vertical
  // segment (i, j) runs from row j to j + 1 at column i, a horizontal one
  // (i, j) from column i to i + 1 at row j.
  struct Lattice {
    int cols, rows;
    std::set<std::pair<int, int>> no_v, no_h;  // segments left out
  };
  auto segments = [](const Lattice& g) {
    Edges out;
    for (int i = 0; i <= g.cols; ++i)
      for (int j = 0; j < g.rows; ++j)
        if (!g.no_v.count({i, j})) out.push_back(vert(i * 10.0, j * 10.0, j * 10.0 + 10));
    for (int j = 0; j <= g.rows; ++j)
      for (int i = 0; i < g.cols; ++i)
        if (!g.no_h.count({i, j})) out.push_back(horiz(j * 10.0, i * 10.0, i * 10.0 + 10));
    return out;
  };
  auto per_cell = [](int cols, int rows) {
    Edges out;
    for (int i = 0; i < cols; ++i)
      for (int j = 0; j < rows; ++j) {
        const double x = i * 10.0, y = j * 10.0;
        for (const EdgeObj& e : rules({x, x + 10}, {y, y + 10})) out.push_back(e);
      }
    return out;
  };
  auto twice = [](Edges e) {
    const std::size_t n = e.size();
    for (std::size_t k = 0; k < n; ++k) e.push_back(e[k]);
    return e;
  };
  auto with = [](Edges e, std::initializer_list<EdgeObj> more) {
    e.insert(e.end(), more);
    return e;
  };
  struct Case {
    const char* name;
    Edges edges;
  };
  const Case cases[] = {
      {"wide grid", rules({0, 10, 20, 30, 40, 50, 60}, {0, 10, 20})},
      {"tall grid", rules({0, 10, 20}, {0, 10, 20, 30, 40, 50, 60})},
      {"cells spanning two rows", segments({4, 4, {}, {{1, 1}, {2, 2}, {3, 1}, {3, 2}}})},
      {"cells spanning two columns", segments({4, 4, {{1, 0}, {2, 2}, {3, 3}}, {}})},
      {"a 2 x 2 block", segments({5, 5, {{2, 1}, {2, 2}}, {{1, 2}, {2, 2}}})},
      {"a wide row of spans", segments({8, 2, {{1, 0}, {2, 0}, {3, 0}, {5, 1}, {6, 1}}, {}})},
      {"a tall column of spans", segments({2, 8, {}, {{0, 1}, {0, 2}, {0, 3}, {1, 5}, {1, 6}}})},
      {"every cell its own rectangle", per_cell(4, 3)},
      {"every cell its own rectangle, one missing", [&] {
         Edges e = per_cell(4, 3);
         e.erase(e.begin() + 4 * 5, e.begin() + 4 * 5 + 4);
         return e;
       }()},
      {"every rule drawn twice", twice(rules({0, 10, 20, 30}, {0, 10, 20, 30}))},
      {"rules broken at every crossing, drawn twice", twice(segments({3, 3, {}, {}}))},
      {"long and broken rules over each other",
       with(segments({3, 3, {{1, 1}}, {{1, 1}}}), {vert(10, 0, 30), horiz(20, 0, 30)})},
      {"a rule drawn shorter over a longer one", with(rules({0, 10, 20, 30}, {0, 10, 20}), {horiz(10, 0, 20)})},
      {"a stub that closes nothing", with(rules({0, 20, 40}, {0, 20, 40}), {vert(10, 0, 5), horiz(30, 0, 15)})},
      {"ragged right edge", segments({5, 4, {{5, 1}, {5, 2}}, {{4, 2}}})},
  };
  for (const Case& c : cases) {
    const auto [store, points] = intersections::edges_to_intersections(c.edges, 0, 0);
    const Cells expected = reference_cells(store, points);
    EXPECT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(grid::intersections_to_cells(store, points), expected) << c.name;
    // The finder's road: the meetings without the map.
    const auto [m_store, meetings] = intersections::edges_to_meetings(c.edges, 0, 0);
    EXPECT_EQ(grid::cells_from_meetings(m_store, meetings), expected) << c.name;
    // Grouped by the corners the search knows, as by their coordinates.
    EXPECT_EQ(grid::tables_from_meetings(m_store, meetings), grid::cells_to_tables(expected)) << c.name;
  }
}

TEST(IntersectionsToCellsTest, RandomDrawnGridsFollowTheCellRule) {
  // Lattice segments kept, dropped, doubled or joined into longer rules.
  std::mt19937_64 rng(37);
  for (int trial = 0; trial < 200; ++trial) {
    const int cols = 1 + static_cast<int>(rng() % 7), rows = 1 + static_cast<int>(rng() % 7);
    Edges edges;
    auto add_run = [&](bool vertical, int line, int from, int to) {
      if (vertical) edges.push_back(vert(line * 10.0, from * 10.0, to * 10.0));
      else edges.push_back(horiz(line * 10.0, from * 10.0, to * 10.0));
      if (rng() % 8 == 0) edges.push_back(edges.back());
    };
    for (int pass = 0; pass < 2; ++pass) {
      const bool vertical = pass == 0;
      const int lines = vertical ? cols : rows, length = vertical ? rows : cols;
      for (int line = 0; line <= lines; ++line) {
        for (int k = 0; k < length;) {
          const int run = 1 + static_cast<int>(rng() % 3);
          const int to = std::min(length, k + run);
          if (rng() % 5 != 0) add_run(vertical, line, k, to);
          k = to;
        }
      }
    }
    const auto [store, points] = intersections::edges_to_intersections(edges, 0, 0);
    const Cells expected = reference_cells(store, points);
    EXPECT_EQ(grid::intersections_to_cells(store, points), expected) << "trial " << trial;
    const auto [m_store, meetings] = intersections::edges_to_meetings(edges, 0, 0);
    EXPECT_EQ(grid::tables_from_meetings(m_store, meetings), grid::cells_to_tables(expected)) << "trial " << trial;
  }
}

TEST(CellsToTablesTest, GroupsByCornersAndOrdersByTopLeft) {
  using Tables = std::vector<Cells>;
  struct Case {
    const char* name;
    Cells cells;
    Tables expected;
  };
  const Case cases[] = {
      {"no cells", {}, {}},
      {"one cell is no table", {{0, 0, 10, 10}}, {}},
      {"2 x 2 grid, breadth first",
       {{0, 0, 50, 50}, {0, 50, 50, 100}, {50, 0, 100, 50}, {50, 50, 100, 100}},
       {{{0, 0, 50, 50}, {0, 50, 50, 100}, {50, 0, 100, 50}, {50, 50, 100, 100}}}},
      {"touching at one corner", {{0, 0, 10, 10}, {10, 10, 20, 20}}, {{{0, 0, 10, 10}, {10, 10, 20, 20}}}},
      {"higher table first",
       {{0, 100, 10, 110}, {0, 110, 10, 120}, {300, 0, 310, 10}, {310, 0, 320, 10}},
       {{{300, 0, 310, 10}, {310, 0, 320, 10}}, {{0, 100, 10, 110}, {0, 110, 10, 120}}}},
      {"equal tops: the left one first",
       {{300, 0, 310, 10}, {310, 0, 320, 10}, {0, 0, 10, 10}, {0, 10, 10, 20}},
       {{{0, 0, 10, 10}, {0, 10, 10, 20}}, {{300, 0, 310, 10}, {310, 0, 320, 10}}}},
      {"-0.0 and +0.0 are one corner", {{-0.0, 0, 10, 10}, {0.0, 10, 10, 20}}, {{{-0.0, 0, 10, 10}, {0.0, 10, 10, 20}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(grid::cells_to_tables(c.cells), c.expected) << c.name;
  // The full road: a 2 x 2 grid is one table of four cells.
  EXPECT_EQ(grid::cells_to_tables(cells_of(rules({0, 50, 100}, {0, 50, 100}))).size(), 1u);
}


TEST(CharsInCellsTest, MidpointsOnBorders) {
  const Cells cells = {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {5, 5, 15, 15}};
  const std::vector<CharObj> chars = {
      char_box(8, 2, 12, 4),     // midpoint x 10: the right cell
      char_box(2, 8, 4, 12),     // midpoint y 10: the lower cell
      char_box(18, 2, 22, 4),    // x 20, the table's right border: none
      char_box(2, 18, 4, 22),    // y 20, the bottom border: none
      char_box(6, 6, 8, 8),      // in the overlap of two cells: both
      char_box(kNaN, 1, 2, 2),   // NaN midpoint: none
  };
  using Ids = std::vector<table::CharId>;
  const std::vector<Ids> expected = {{{4}}, {{0}}, {{1}}, {{4}}};
  EXPECT_EQ(grid::chars_in_cells(cells, chars), expected);
}

TEST(CharsInCellsTest, EqualsTestingEveryCell) {
  std::mt19937_64 rng(11);
  const double values[] = {0, -0.0, 1, 2, 5, 7.5, 10, 10 + 1e-9, 20, kNaN, kInf, -kInf, 1e300};
  auto pick = [&] { return values[rng() % std::size(values)]; };
  for (int trial = 0; trial < 300; ++trial) {
    Cells cells;
    for (int k = 0, n = static_cast<int>(rng() % 12); k < n; ++k) cells.push_back({pick(), pick(), pick(), pick()});
    std::vector<CharObj> chars;
    for (int k = 0, n = static_cast<int>(rng() % 40); k < n; ++k) chars.push_back(char_box(pick(), pick(), pick(), pick()));
    std::vector<std::vector<table::CharId>> expected(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (std::size_t j = 0; j < chars.size(); ++j) {
        const double h = (chars[j].x0 + chars[j].x1) * 0.5, v = (chars[j].top + chars[j].bottom) * 0.5;
        if (cells[i].x0 <= h && h < cells[i].x1 && cells[i].top <= v && v < cells[i].bottom)
          expected[i].push_back(table::CharId{j});
      }
    }
    EXPECT_EQ(grid::chars_in_cells(cells, chars), expected) << "trial " << trial;
  }
}

}  // namespace
}  // namespace vostrel
