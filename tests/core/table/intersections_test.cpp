// Intersections of vertical and horizontal edges: the meeting rule at its
// bounds, and the sweep against testing every pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "layout/table/intersections.h"
#include "layout/table/real_order.h"
#include "table/table_support.h"

namespace vostrel {
namespace {

// Small hand-made edge lists and random ones go through the intersection search, and the points
// and pairs that come back are checked. The search splits its input into sorted lists of verticals
// and horizontals, and the ids in its results index those lists, not the input. So the random test
// runs the search first and then hands the returned store to brute_force, which applies the
// meeting rule to each pair; flatten puts the search's map into the same form for comparison.
// Further tests cover the pair limit, extreme coordinates and large inputs.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
constexpr auto H = Orientation::Horizontal;
constexpr auto V = Orientation::Vertical;


// Points as (x, y) -> (vertical ids, horizontal ids), comparable.
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

std::map<std::pair<double, double>, Pairs> flatten(const IntersectionMap& m) {
  std::map<std::pair<double, double>, Pairs> out;
  for (const auto& [p, idx] : m) {
    // The two id lists are parallel: entry k of v and entry k of h together name one meeting. The
    // loop below counts by v and reads h at the same index, so the lengths have to agree.
    EXPECT_EQ(idx.v.size(), idx.h.size());
    Pairs pairs;
    for (std::size_t k = 0; k < idx.v.size(); ++k) pairs.emplace_back(idx.v[k].value, idx.h[k].value);
    // Zeros are keyed as +0.0 here; the map itself holds either sign.
    out[{p.x.value + 0.0, p.y.value + 0.0}] = pairs;
  }
  return out;
}

// Every pair tested with the six inequalities, when the vertical x0 values
// can be laid out for the search at all.
std::map<std::pair<double, double>, Pairs> brute_force(const EdgeStore& s, double x_tol, double y_tol) {
  std::map<std::pair<double, double>, Pairs> out;
  if (s.v.empty()) return out;
  // fmin and fmax pass over a NaN operand, so a NaN x0 leaves the bounds alone. If each x0 is NaN,
  // the bounds keep their starting infinities and the finite check below returns no points.
  double min_x = kInf, max_x = -kInf;
  for (const EdgeObj& v : s.v) {
    min_x = std::fmin(min_x, v.x0);
    max_x = std::fmax(max_x, v.x0);
  }
  // One infinite x0 empties the whole result, even for finite verticals that would meet a
  // horizontal by the rule.
  if (!std::isfinite(min_x) || !std::isfinite(max_x)) return out;
  const double range = std::fmax((x_tol + max_x) - (min_x - x_tol), 0.0);
  // The width matters here only for being finite. Tolerance 3 gives 6 whatever the spread.
  // Tolerance 0 divides the spread by the count, so x0 values of -1e308 and 1e308 overflow to an
  // infinite range and nothing meets. A NaN tolerance takes the second branch and gets a finite
  // width, but then fails each x comparison in the rule.
  const double width = x_tol > 0 ? std::fmax(2 * x_tol, 1e-6) : std::fmax(range / s.v.size(), 1.0);
  if (!(width < kInf)) return out;
  // Verticals run in the outer loop, so the pairs at one point are listed by vertical id and then
  // horizontal id. The comparison with flatten is order-sensitive, which holds the search to the
  // same order.
  for (std::size_t i = 0; i < s.v.size(); ++i) {
    for (std::size_t j = 0; j < s.h.size(); ++j) {
      const EdgeObj& v = s.v[i];
      const EdgeObj& h = s.h[j];
      // The y bounds are tested with the tolerance on either side of the comparison. The two forms
      // agree in exact arithmetic but can round differently when the tolerance is tiny beside the
      // coordinate. A NaN in a compared value makes its comparison false, so the pair does not
      // meet.
      if (v.top - y_tol <= h.top && h.top <= v.bottom + y_tol && v.top <= h.top + y_tol &&
          v.bottom >= h.top - y_tol && h.x0 - x_tol <= v.x0 && v.x0 <= h.x1 + x_tol) {
        out[{v.x0 + 0.0, h.top + 0.0}].emplace_back(i, j);
      }
    }
  }
  return out;
}

TEST(IntersectionsTest, MeetingRuleAtItsBounds) {
  struct Case {
    const char* name;
    EdgeObj v, h;
    double x_tol, y_tol;
    bool meet;
  };
  // vert takes x, top, bottom and horiz takes y, x0, x1. A reversed vertical can still meet when
  // its ends are at most twice the tolerance apart: top 100 and bottom 96 with tolerance 3 accept
  // y from 97 to 99, so 98 meets. With bottom 90, y would have to be at least 97 and at most 93.
  const Case cases[] = {
      {"both ends inclusive at tolerance 0", vert(50, 0, 100), horiz(100, 0, 50), 0, 0, true},
      {"top end inclusive", vert(50, 0, 100), horiz(0, 50, 80), 0, 0, true},
      {"below the bottom by the tolerance", vert(50, 0, 100), horiz(103, 0, 60), 3, 3, true},
      {"below by more", vert(50, 0, 100), horiz(103.5, 0, 60), 3, 3, false},
      {"above the top by the tolerance", vert(50, 0, 100), horiz(-3, 0, 60), 3, 3, true},
      {"above by more", vert(50, 0, 100), horiz(-3.5, 0, 60), 3, 3, false},
      {"right of the end by the tolerance", vert(53, 0, 100), horiz(50, 0, 50), 3, 3, true},
      {"right by more", vert(53.5, 0, 100), horiz(50, 0, 50), 3, 3, false},
      {"left of the start by the tolerance", vert(-3, 0, 100), horiz(50, 0, 50), 3, 3, true},
      {"left by more", vert(-3.5, 0, 100), horiz(50, 0, 50), 3, 3, false},
      {"only the vertical x0 counts", EdgeObj{55, 50, 0, 100, -5, 100, V, "line"}, horiz(50, 0, 50), 3, 3, false},
      {"reversed by more than twice the tolerance", vert(50, 100, 90), horiz(95, 0, 60), 3, 3, false},
      {"reversed by less", vert(50, 100, 96), horiz(98, 0, 60), 3, 3, true},
      {"NaN tolerance", vert(50, 0, 100), horiz(50, 0, 60), 3, kNaN, false},
      {"NaN top", vert(50, kNaN, 100), horiz(50, 0, 60), 3, 3, false},
      {"NaN x0", vert(kNaN, 0, 100), horiz(50, 0, 60), 3, 3, false},
      {"infinite extents", vert(50, -kInf, kInf), horiz(1e300, -kInf, kInf), 3, 3, true},
      {"x tolerance 0, infinite end", vert(1e6, 0, 100), horiz(50, 0, kInf), 0, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(intersections::edges_meet(c.v, c.h, c.x_tol, c.y_tol), c.meet) << c.name;
    // The same case goes through the full search, horizontal first so that the input order does
    // not match the vertical-first argument order of the rule. With one edge of each kind there
    // can be one point at most.
    const auto [store, points] = intersections::edges_to_intersections(std::vector<EdgeObj>{c.h, c.v}, c.x_tol, c.y_tol);
    EXPECT_EQ(points.size(), c.meet ? 1u : 0u) << c.name;
  }
}

TEST(IntersectionsTest, PointsAndTheirPairs) {
  // Two verticals at x 5 touching at y 10 and one horizontal there: one
  // point with both pairs.
  {
    const auto [store, points] = intersections::edges_to_intersections(
        std::vector<EdgeObj>{vert(5, 10, 20), horiz(10, 0, 10), vert(5, 0, 10)}, 0, 0);
    ASSERT_EQ(points.size(), 1u);
    const IntersectionIdx& idx = points.begin()->second;
    EXPECT_EQ(points.begin()->first, (PointKey{KeyF64(5), KeyF64(10)}));
    EXPECT_EQ(idx.v, (std::vector<VEdgeId>{{0}, {1}}));
    // The horizontal's id is repeated, once for each vertical it meets, because the lists are
    // parallel.
    EXPECT_EQ(idx.h, (std::vector<HEdgeId>{{0}, {0}}));
    // The store is sorted: the vertical from 0 comes first.
    EXPECT_EQ(store.v[0].top, 0);
  }
  // Horizontals at -0.0 and +0.0 are one point; a slanted edge is nowhere.
  {
    const auto [store, points] = intersections::edges_to_intersections(
        std::vector<EdgeObj>{horiz(-0.0, 0, 10), vert(5, -5, 5), horiz(0.0, 0, 10),
                             EdgeObj{0, 10, -5, 5, 10, 10, std::nullopt, "curve_edge"}},
        3, 3);
    // The edge without an orientation goes into neither list, so only the one vertical and the two
    // horizontals are counted.
    EXPECT_EQ(store.v.size(), 1u);
    EXPECT_EQ(store.h.size(), 2u);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points.begin()->second.h, (std::vector<HEdgeId>{{0}, {1}}));
  }
}

TEST(IntersectionsTest, WithoutASearchLayoutNothingMeets) {
  struct Case {
    const char* name;
    std::vector<EdgeObj> edges;
    double x_tol;
    std::size_t points;
  };
  // An infinite x0 or tolerance suppresses meetings that the rule alone would accept, while a NaN
  // x0 drops only its own edge. In the last case the vertical at 5 still gives its point.
  const Case cases[] = {
      {"no vertical edge", {horiz(0, 0, 10)}, 3, 0},
      {"an infinite x0", {vert(kInf, 0, 10), vert(5, 0, 10), horiz(5, 0, 10)}, 3, 0},
      {"an infinite tolerance", {vert(5, 0, 10), horiz(5, 0, 10)}, kInf, 0},
      // The spread overflows; with tolerance 0 the search width would be
      // infinite, with 3 it is not and the rule decides.
      {"overflowing spread, tolerance 0", {vert(-1e308, 0, 10), vert(1e308, 0, 10), horiz(5, -kInf, kInf)}, 0, 0},
      {"overflowing spread, tolerance 3", {vert(-1e308, 0, 10), vert(1e308, 0, 10), horiz(5, -kInf, kInf)}, 3, 2},
      {"only NaN x0", {vert(kNaN, 0, 10), horiz(5, 0, 10)}, 3, 0},
      {"a NaN x0 beside finite ones", {vert(kNaN, 0, 10), vert(5, 0, 10), horiz(5, 0, 10)}, 3, 1},
  };
  for (const Case& c : cases) {
    const auto [store, points] = intersections::edges_to_intersections(c.edges, c.x_tol, 3);
    EXPECT_EQ(points.size(), c.points) << c.name;
  }
}

TEST(IntersectionsTest, EqualsTestingEveryPair) {
  // The fixed seed and plain remainders, instead of a library distribution, repeat the same trials
  // on each standard library, so a reported trial number can be reproduced.
  std::mt19937_64 rng(18);
  // Order matters: the first 12 values are ordinary and the NaN, infinite and huge ones follow,
  // since pick(false) draws from the first 12 only. Likewise the NaN tolerance must stay last,
  // because ordinary trials draw from the first four.
  const double values[] = {0.0, -0.0, 1.0, 2.5, 3.0, 5.0, 5.0 + 1e-9, 7.0, 10.0, 12.0, -4.0, 100.0,
                           kNaN, kInf, -kInf, 1e300, -1e300};
  const double tolerances[] = {0.0, 1e-9, 1.0, 3.0, kNaN};
  auto pick = [&](bool wild) {
    const std::size_t n = wild ? std::size(values) : 12;
    return values[rng() % n];
  };
  for (int trial = 0; trial < 400; ++trial) {
    const bool wild = trial % 4 == 0;
    std::vector<EdgeObj> edges;
    const int n = 2 + static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) {
      EdgeObj e;
      e.x0 = pick(wild);
      e.x1 = rng() % 3 == 0 ? e.x0 : pick(wild);
      e.top = pick(wild);
      e.bottom = rng() % 3 == 0 ? e.top : pick(wild);  // reversed edges too
      // Three of seven draws make a vertical and three a horizontal; the seventh leaves the
      // orientation as constructed. It is drawn apart from the coordinates, so a vertical may have
      // differing x0 and x1.
      const int o = static_cast<int>(rng() % 7);
      if (o < 3) e.orientation = V;
      else if (o < 6) e.orientation = H;
      edges.push_back(e);
    }
    const double x_tol = tolerances[rng() % (wild ? 5 : 4)];
    const double y_tol = tolerances[rng() % (wild ? 5 : 4)];
    const auto [store, points] = intersections::edges_to_intersections(edges, x_tol, y_tol);
    // brute_force gets the sorted store, not the input edges, because the ids being compared are
    // positions in that store.
    EXPECT_EQ(flatten(points), brute_force(store, x_tol, y_tol)) << "trial " << trial;
    // The compact form holds the same pairs, per horizontal edge.
    const auto [m_store, meetings] = intersections::edges_to_meetings(edges, x_tol, y_tol);
    // Both lists hold (horizontal, vertical) pairs. The one from the map is sorted; the one from
    // the meetings is left as read, so the check also requires the verticals of each horizontal to
    // come in ascending order.
    Pairs from_map, from_meetings;
    for (const auto& [p, idx] : points)
      for (std::size_t k = 0; k < idx.v.size(); ++k) from_map.emplace_back(idx.h[k].value, idx.v[k].value);
    std::sort(from_map.begin(), from_map.end());
    for (std::size_t j = 0; j < meetings.h_count(); ++j)
      for (uint32_t i : meetings.of(j)) from_meetings.emplace_back(j, i);
    EXPECT_EQ(from_meetings, from_map) << "trial " << trial;
    EXPECT_FALSE(meetings.over_limit);

    // The lists are the oriented edges, sorted (NaN keys aside).
    std::size_t nv = 0, nh = 0;
    for (const EdgeObj& e : edges) {
      nv += e.orientation == V;
      nh += e.orientation == H;
    }
    ASSERT_EQ(store.v.size(), nv);
    ASSERT_EQ(store.h.size(), nh);
    // Asking that the later edge does not sort before the earlier one lets equal keys pass.
    // Verticals are ordered by x0 and then top, horizontals by top and then x0.
    for (std::size_t i = 1; i < store.v.size(); ++i) {
      const auto a = std::pair{store.v[i - 1].x0, store.v[i - 1].top};
      const auto b = std::pair{store.v[i].x0, store.v[i].top};
      EXPECT_FALSE(reals::less_nan_last(b, a)) << "trial " << trial;
    }
    for (std::size_t i = 1; i < store.h.size(); ++i) {
      const auto a = std::pair{store.h[i - 1].top, store.h[i - 1].x0};
      const auto b = std::pair{store.h[i].top, store.h[i].x0};
      EXPECT_FALSE(reals::less_nan_last(b, a)) << "trial " << trial;
    }
  }
}

TEST(IntersectionsTest, MeetingsPastTheLimitAreNotKept) {
  std::vector<double> at;
  for (int i = 0; i <= 10; ++i) at.push_back(i * 10.0);
  const std::vector<EdgeObj> grid = rules(at, at);  // 121 crossings
  struct Case {
    std::size_t max_pairs;
    bool over;
  };
  // A limit of exactly 121 still keeps all the pairs. Past it, none are kept and counted ends one
  // above the limit: 121 for limit 120, and 1 for limit 0.
  for (const Case& c : {Case{121, false}, Case{120, true}, Case{0, true}}) {
    const auto [store, meetings] = intersections::edges_to_meetings(grid, 0, 0, c.max_pairs);
    EXPECT_EQ(meetings.over_limit, c.over) << c.max_pairs;
    EXPECT_EQ(meetings.size(), c.over ? 0u : 121u) << c.max_pairs;
    EXPECT_EQ(meetings.counted, c.over ? c.max_pairs + 1 : 121u) << c.max_pairs;
  }
}

TEST(IntersectionsTest, HostileSpreadsAndCountsStayCheap) {
  // Rules at +-1e300 with a tiny tolerance: no bucket per 2e-9 of spread.
  {
    std::vector<EdgeObj> edges = {vert(-1e300, -1e300, 1e300), vert(1e300, -1e300, 1e300),
                                  vert(0, -1, 1), horiz(0, -1e300, 1e300), horiz(1e300, -1e300, 1e300)};
    const auto [store, points] = intersections::edges_to_intersections(edges, 1e-9, 1e-9);
    // The horizontal at 0 crosses all three verticals. The one at 1e300 touches the ends of the
    // two long verticals but not the short one, which ends at 1, giving 3 + 2 points.
    EXPECT_EQ(points.size(), 5u);
  }
  // 50,000 rules: 25,000 short verticals stacked at one x and 25,000
  // horizontals across them, each meeting one vertical: every query spans
  // every vertical's x, but only one is active.
  {
    std::vector<EdgeObj> edges;
    for (int i = 0; i < 25000; ++i) {
      // For i = 3 the vertical runs from 3 to 3.5 and the horizontal lies at 3.25. The next
      // vertical starts at 4, so with y tolerance 0 there is one meeting per horizontal, each at
      // its own y.
      edges.push_back(vert(5, i, i + 0.5));
      edges.push_back(horiz(i + 0.25, 0, 10));
    }
    const auto [store, points] = intersections::edges_to_intersections(edges, 3, 0);
    EXPECT_EQ(points.size(), 25000u);
  }
}

}  // namespace
}  // namespace vostrel
