// Snapping and joining of ruling edges.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "layout/table/edge_merge.h"
#include "table/table_support.h"

namespace vostrel {
namespace {

constexpr auto H = Orientation::Horizontal;
constexpr auto V = Orientation::Vertical;

// A vertical edge whose x1 lies right of its x0.
EdgeObj vert_wide(double x, double x1, double top, double bottom) {
  EdgeObj e = vert(x, top, bottom);
  e.x1 = x1;
  e.width = x1 - x;
  return e;
}

using Edges = std::vector<EdgeObj>;

TEST(SnapEdgesTest, ClustersMoveOntoTheirMean) {
  struct Case {
    const char* name;
    Edges in;
    double x_tol, y_tol;
    Edges expected;
  };
  const Case cases[] = {
      {"two verticals meet halfway, x1 moves by the same offset",
       {vert_wide(100, 100.5, 0, 10), vert(102, 0, 10)},
       3, 3,
       {vert_wide(101, 101.5, 0, 10), vert(101, 0, 10)}},
      {"a chain: 100, 102.5 and 105 are one cluster though 5 apart",
       {vert(105, 0, 10), vert(100, 0, 10), vert(102.5, 0, 10)},
       3, 3,
       {vert(102.5, 0, 10), vert(102.5, 0, 10), vert(102.5, 0, 10)}},
      {"clusters in ascending order, members in input order",
       {vert(50, 1, 2), vert(10, 3, 4), vert(51, 5, 6)},
       3, 3,
       {vert(10, 3, 4), vert(50.5, 1, 2), vert(50.5, 5, 6)}},
      {"only vertical edges move with y tolerance 0; horizontals keep input order",
       {horiz(11, 0, 5), vert(1, 0, 5), horiz(10, 0, 5), vert(2, 0, 5)},
       3, 0,
       {vert(1.5, 0, 5), vert(1.5, 0, 5), horiz(11, 0, 5), horiz(10, 0, 5)}},
      {"horizontal edges snap by top and move their bottom along",
       {horiz(10, 0, 5), horiz(12, 7, 9)},
       0, 3,
       {horiz(11, 0, 5), horiz(11, 7, 9)}},
      {"slanted edges are dropped",
       {EdgeObj{0, 5, 0, 5, 5, 5, std::nullopt, "curve_edge"}, vert(3, 0, 1)},
       3, 3,
       {vert(3, 0, 1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(edges::snap_edges(c.in, c.x_tol, c.y_tol), c.expected) << c.name;
}

TEST(JoinEdgeGroupTest, GapsWithinTheToleranceJoin) {
  struct Case {
    const char* name;
    Edges in;
    Orientation o;
    double tol;
    Edges expected;
  };
  const Case cases[] = {
      {"12 <= 10 + 3 joins, 25 > 20 + 3 does not",
       {horiz(50, 25, 30), horiz(50, 0, 10), horiz(50, 12, 20)}, H, 3,
       {horiz(50, 0, 20), horiz(50, 25, 30)}},
      {"a piece inside the run is absorbed", {horiz(50, 0, 30), horiz(50, 5, 10)}, H, 3,
       {horiz(50, 0, 30)}},
      {"tolerance 0: touching pieces join", {vert(5, 10, 20), vert(5, 0, 10)}, V, 0,
       {vert(5, 0, 20)}},
      {"a negative tolerance asks for overlap", {vert(5, 0, 10), vert(5, 9.5, 20)}, V, -1,
       {vert(5, 0, 10), vert(5, 9.5, 20)}},
      {"", {vert(5, 0, 10), vert(5, 8.5, 20)}, V, -1, {vert(5, 0, 20)}},
  };
  for (const Case& c : cases) EXPECT_EQ(edges::join_edge_group(c.in, c.o, c.tol), c.expected) << c.name;

  // The joined edge keeps its first piece's type and cross-line fields.
  EdgeObj first = horiz(7, 0, 10);
  first.object_type = "rect_edge";
  first.height = 0.25;
  const Edges joined = edges::join_edge_group({first, horiz(7, 10, 40)}, H, 0);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].object_type, "rect_edge");
  EXPECT_EQ(joined[0].height, 0.25);
  EXPECT_EQ(joined[0].width, 40);
}

TEST(MergeEdgesTest, SnapsThenJoinsLineByLine) {
  // Horizontal lines first (by top, then x0), then vertical ones (by x0,
  // then top), whatever the input order; -0.0 and +0.0 are one line.
  const Edges in = {vert(20, 0, 4),  vert(10, 5, 9),   horiz(30, 50, 60), horiz(-0.0, 5, 8),
                    horiz(0.0, 0, 6), vert(10, 0, 4.5), horiz(30, 0, 10),
                    EdgeObj{0, 5, 0, 5, 5, 5, std::nullopt, "curve_edge"}};
  const Edges out = edges::merge_edges(in, 0, 0, 3, 3);
  const Edges expected = {horiz(0.0, 0, 8), horiz(30, 0, 10), horiz(30, 50, 60), vert(10, 0, 9),
                          vert(20, 0, 4)};
  EXPECT_EQ(out, expected);

  // Tolerances 0 snap nothing; a NaN tolerance snaps nothing either.
  EXPECT_EQ(edges::merge_edges({vert(1, 0, 1), vert(2, 0, 1)}, 0, NAN, 3, 3),
            (Edges{vert(1, 0, 1), vert(2, 0, 1)}));
  EXPECT_EQ(edges::merge_edges({vert(1, 0, 1), vert(2, 0, 1)}, 3, 0, 3, 3), (Edges{vert(1.5, 0, 1)}));
}

TEST(MergeEdgesTest, SnappedPositionsCanDifferInTheLastBit) {
  // The mean of 0, 0.1 and 0.8 is 0.3; 0.8 + (0.3 - 0.8) is
  // 0.30000000000000004, so the third edge is a line of its own and is
  // not joined to the first two although all three touch end to end.
  const Edges out = edges::merge_edges({vert(0, 0, 10), vert(0.1, 10, 20), vert(0.8, 20, 30)}, 3, 3, 3, 3);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x0, 0.3);
  EXPECT_EQ(out[0].top, 0);
  EXPECT_EQ(out[0].bottom, 20);
  EXPECT_EQ(out[1].x0, 0.30000000000000004);
  EXPECT_EQ(out[1].top, 20);
}

}  // namespace
}  // namespace vostrel
