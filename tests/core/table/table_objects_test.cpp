// Characters and edges of an arena page in top-based coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "layout/table/table_objects.h"

namespace vostrel {
namespace {

using collector::collect_table_objects_from_arena;

const double kNaN = std::nan("");
constexpr auto H = Orientation::Horizontal;
constexpr auto V = Orientation::Vertical;

ArenaChar arena_char(StringKey text, double x0, double y0, double x1, double y1) {
  ArenaChar c;
  c.text = text;
  c.bbox = {x0, y0, x1, y1};
  c.size = 12;
  c.upright = true;
  return c;
}

ArenaLine arena_line(double x0, double y0, double x1, double y1) {
  ArenaLine l;
  l.p0 = {x0, y0};
  l.p1 = {x1, y1};
  return l;
}

ArenaRect arena_rect(double x0, double y0, double x1, double y1) {
  ArenaRect r;
  r.bbox = {x0, y0, x1, y1};
  return r;
}

PageGeometry letter(BBox page_bbox = {0, 0, 612, 792}, double doctop = 0) {
  return PageGeometry{page_bbox, Rect{0, 0, 612, 792}, doctop, false};
}

TEST(TableObjectsTest, ConversionAndDoctop) {
  ArenaPage page;
  page.items.push_back(arena_char(7, 10, 700, 20, 712));
  auto [chars, edges] = collect_table_objects_from_arena(page, letter({0, 0, 612, 792}, 792));
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0], (CharObj{7, 10, 20, 80, 92, 872, 10, 12, 12, true}));
  EXPECT_TRUE(edges.empty());

  // The media box's origin moves everything: x + mb.x0, mb.y0 + (H - y).
  PageGeometry shifted{{10, 20, 622, 812}, Rect{10, 20, 622, 812}, 0, false};
  auto [c2, e2] = collect_table_objects_from_arena(page, shifted);
  ASSERT_EQ(c2.size(), 1u);
  EXPECT_EQ(c2[0].x0, 20);
  EXPECT_EQ(c2[0].top, 20 + (792 - 712.0));
  EXPECT_EQ(c2[0].bottom, 20 + (792 - 700.0));
}

TEST(TableObjectsTest, LinesRectanglesAndCurves) {
  ArenaPage page;
  page.items.push_back(arena_line(100, 692, 50, 692));   // level, given right to left
  page.items.push_back(arena_line(0, 792, 10, 782));     // slanted: Vertical
  page.items.push_back(arena_rect(60, 682, 20, 692));    // reversed corners
  ArenaCurve curve;
  curve.pts = {{0, 792}, {0, 782}, {5, 777}};
  page.items.push_back(curve);
  ArenaImage image;
  image.bbox = {0, 0, 100, 100};
  page.items.push_back(image);
  auto [chars, edges] = collect_table_objects_from_arena(page, letter());
  EXPECT_TRUE(chars.empty());
  const std::vector<EdgeObj> expected = {
      {50, 100, 100, 100, 50, 0, H, "line"},
      {0, 10, 0, 10, 10, 10, V, "line"},
      {20, 60, 100, 100, 40, 0, H, "rect_edge"},
      {20, 60, 110, 110, 40, 0, H, "rect_edge"},
      {20, 20, 100, 110, 0, 10, V, "rect_edge"},
      {60, 60, 100, 110, 0, 10, V, "rect_edge"},
      {0, 0, 0, 10, 0, 10, V, "curve_edge"},
      {0, 5, 10, 15, 5, 5, std::nullopt, "curve_edge"},
  };
  EXPECT_EQ(edges, expected);

  // A NaN comparison counts as out of order: the other point comes first.
  ArenaPage nan_page;
  nan_page.items.push_back(arena_line(kNaN, 500, 30, 500));
  const auto nan_edges = collect_table_objects_from_arena(nan_page, letter()).second;
  ASSERT_EQ(nan_edges.size(), 1u);
  EXPECT_EQ(nan_edges[0].x0, 30);
  EXPECT_TRUE(std::isnan(nan_edges[0].x1));
  EXPECT_EQ(nan_edges[0].orientation, H);
}

TEST(TableObjectsTest, CroppingToThePageBox) {
  // page_bbox (0, 0, 300, 400) against a letter media box: H = 792, so a
  // top-based (x0, top, x1, bottom) is the arena box (x0, 792 - bottom, x1, 792 - top).
  const PageGeometry geom = letter({0, 0, 300, 400});
  ArenaPage page;
  page.items.push_back(arena_char(1, 350, 772, 360, 782));  // (350, 10)-(360, 20): outside
  page.items.push_back(arena_char(2, 295, 772, 305, 782));  // reaches over x1 = 300
  page.items.push_back(arena_char(3, 300, 772, 310, 782));  // touches x = 300 along a side
  page.items.push_back(arena_char(4, 300, 382, 310, 392));  // meets (300, 400) at a corner
  page.items.push_back(arena_char(5, kNaN, 772, kNaN, 782));  // NaN gives way to the crop box
  page.items.push_back(arena_line(10, 792, 200, 792));      // on the top side: stays, height 0
  page.items.push_back(arena_line(50, 700, 50, 700));       // a point: dropped
  page.items.push_back(arena_rect(250, 742, 350, 772));     // sides cut to x1 = 300
  auto [chars, edges] = collect_table_objects_from_arena(page, geom);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0], (CharObj{2, 295, 300, 10, 20, 10, 5, 10, 12, true}));
  EXPECT_EQ(chars[1].text, 3u);
  EXPECT_EQ(chars[1].width, 0);
  EXPECT_EQ(chars[2], (CharObj{5, 0, 300, 10, 20, 10, 300, 10, 12, true}));
  const std::vector<EdgeObj> expected = {
      {10, 200, 0, 0, 190, 0, H, "line"},
      {250, 300, 20, 20, 50, 0, H, "rect_edge"},
      {250, 300, 50, 50, 50, 0, H, "rect_edge"},
      {250, 250, 20, 50, 0, 30, V, "rect_edge"},
  };
  EXPECT_EQ(edges, expected);

  // Without cropping the point stays, as a Horizontal edge of width 0, and
  // so does everything outside the page box.
  auto [all_chars, all_edges] = collect_table_objects_from_arena(page, letter());
  EXPECT_EQ(all_chars.size(), 5u);
  ASSERT_EQ(all_edges.size(), 6u);
  EXPECT_EQ(all_edges[1], (EdgeObj{50, 50, 92, 92, 0, 0, H, "line"}));
}

TEST(TableObjectsTest, CropDecision) {
  const Rect mb{0, 0, 612, 792};
  struct Case {
    BBox page_bbox;
    bool equal;
  };
  const Case cases[] = {
      {{0, 0, 612, 792}, true},
      {{5e-7, -5e-7, 612.0000005, 791.9999995}, true},
      {{1e-6, 0, 612, 792}, false},
      {{0, 0, 612, kNaN}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(collector::rects_equal(c.page_bbox, mb), c.equal) << c.page_bbox.x0;
  // Within the tolerance nothing is cropped, even what lies off the page.
  ArenaPage page;
  page.items.push_back(arena_char(1, 900, 900, 910, 910));
  EXPECT_EQ(collect_table_objects_from_arena(page, letter({5e-7, 0, 612, 792})).first.size(), 1u);
}

TEST(TableObjectsTest, FiguresInDrawingOrder) {
  ArenaFigure inner;
  inner.items.push_back(arena_char(3, 0, 0, 1, 1));
  inner.items.push_back(arena_line(0, 0, 0, 10));
  ArenaFigure outer;
  outer.bbox = {1000, 1000, 5, 5};  // the figure's own box and matrix play no part
  outer.items.push_back(arena_char(2, 0, 0, 1, 1));
  outer.items.push_back(inner);
  outer.items.push_back(arena_char(4, 0, 0, 1, 1));
  ArenaPage page;
  page.items.push_back(arena_char(1, 0, 0, 1, 1));
  page.items.push_back(outer);
  page.items.push_back(arena_char(5, 0, 0, 1, 1));
  auto [chars, edges] = collect_table_objects_from_arena(page, letter());
  std::vector<StringKey> order;
  for (const CharObj& c : chars) order.push_back(c.text);
  EXPECT_EQ(order, (std::vector<StringKey>{1, 2, 3, 4, 5}));
  EXPECT_EQ(edges.size(), 1u);

}

}  // namespace
}  // namespace vostrel
