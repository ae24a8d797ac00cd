// The table finder: edge sources per strategy, explicit lines, the final
// length filter and the page-box crop.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "layout/table/table_finder.h"
#include "table/page_chars.h"
#include "table/table_support.h"

namespace vostrel {
namespace {

constexpr auto H = Orientation::Horizontal;
constexpr auto V = Orientation::Vertical;


PageGeometry page(BBox box = {0, 0, 612, 792}) {
  return PageGeometry{box, Rect{box.x0, box.top, box.x1, box.bottom}, 0, false};
}

std::vector<Table> find(const std::vector<EdgeObj>& edges, const TableSettings& s, const PageChars& p = {}) {
  return TableFinder::from_objects(p.chars, edges, page(), s, p.arena).find_tables();
}
std::vector<EdgeObj> edges_of(const std::vector<EdgeObj>& edges, const TableSettings& s) {
  const PageChars p;
  return TableFinder::from_objects({}, edges, page(), s, p.arena).get_edges();
}

TEST(TableFinderTest, LinesStrategies) {
  TableSettings lines;
  EXPECT_TRUE(find({}, lines).empty());
  EXPECT_TRUE(find(rules({0, 10}, {0, 10}), lines).empty());  // one cell is no table

  const std::vector<EdgeObj> grid = rules({100, 200, 300}, {100, 150, 200});
  const std::vector<Table> found = find(grid, lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].cells.size(), 4u);

  // Rectangle sides count for "lines", not for "lines_strict".
  TableSettings strict;
  strict.vertical_strategy = strict.horizontal_strategy = "lines_strict";
  EXPECT_EQ(find(rules({100, 200, 300}, {100, 150, 200}, "rect_edge"), lines).size(), 1u);
  EXPECT_TRUE(find(rules({100, 200, 300}, {100, 150, 200}, "rect_edge"), strict).empty());
  EXPECT_EQ(find(grid, strict).size(), 1u);

  // Every edge must survive the final length filter, explicit ones too.
  TableSettings long_only;
  long_only.edge_min_length = 1000;
  long_only.explicit_vertical_lines = {ExplicitLine::coord(100), ExplicitLine::coord(200)};
  EXPECT_TRUE(find(grid, long_only).empty());
}

TEST(TableFinderTest, ExplicitColumnsOverPageRows) {
  // Columns only from the caller; the page's own vertical rule at 150 and
  // its rules beyond 300 are ignored.
  std::vector<EdgeObj> page_edges = {horiz(100, 100, 300), horiz(150, 100, 300), horiz(200, 100, 300),
                                     vert(150, 100, 200)};
  TableSettings s;
  s.vertical_strategy = "explicit";
  s.explicit_vertical_lines = {ExplicitLine::coord(100), ExplicitLine::coord(200), ExplicitLine::coord(300)};
  const std::vector<Table> found = find(page_edges, s);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].cells, (std::vector<BBox>{{100, 100, 200, 150}, {100, 150, 200, 200},
                                               {200, 100, 300, 150}, {200, 150, 300, 200}}));

  // A strategy that is "lines" only in capitals, or with a trailing blank,
  // selects nothing.
  for (const char* name : {"LINES", "lines ", "Lines"}) {
    TableSettings odd;
    odd.vertical_strategy = name;
    EXPECT_TRUE(find(rules({100, 200, 300}, {100, 150, 200}), odd).empty()) << name;
  }
}

TEST(TableFinderTest, ExplicitLineVariants) {
  TableSettings s;
  s.vertical_strategy = s.horizontal_strategy = "explicit";
  EdgeObj slanted{0, 10, 0, 10, 10, 10, std::nullopt, "curve_edge"};
  s.explicit_vertical_lines = {
      ExplicitLine::edge(horiz(5, 0, 100)),      // wrong direction: nothing
      ExplicitLine::edge(slanted),                // no direction: nothing
      ExplicitLine::edge(vert(40, 0, 50)),
      ExplicitLine::rect(BBox{10, 20, 30, 60}),  // its left and right sides
      ExplicitLine::curve({{60, 0}, {60, 30}, {90, 30}, {90, 0}}),  // its vertical segments
  };
  s.explicit_horizontal_lines = {ExplicitLine::coord(7), ExplicitLine::edge(slanted)};
  const std::vector<EdgeObj> expected = {
      // Horizontal first: the Coord line spans the page box.
      EdgeObj{0, 612, 7, 7, 612, 0, H, "explicit_edge"},
      vert(10, 20, 60, "rect_edge"), vert(30, 20, 60, "rect_edge"), vert(40, 0, 50),
      vert(60, 0, 30, "curve_edge"), vert(90, 0, 30, "curve_edge"),
  };
  EXPECT_EQ(edges_of({}, s), expected);

  TableSettings coords;
  coords.vertical_strategy = coords.horizontal_strategy = "explicit";
  coords.explicit_vertical_lines = {ExplicitLine::coord(5)};
  EXPECT_EQ(edges_of({}, coords), (std::vector<EdgeObj>{EdgeObj{5, 5, 0, 792, 0, 792, V, "explicit_edge"}}));
}

TEST(TableFinderTest, TextStrategyFromWordAlignment) {
  PageChars p;
  for (double top : {10.0, 30.0, 50.0}) p.row("ab", 10, top).row("cd", 60, top);
  TableSettings s;
  s.vertical_strategy = s.horizontal_strategy = "text";
  const std::vector<Table> found = find({}, s, p);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].extract(p.chars, s.text_settings, p.arena),
            (TableRows{{"ab", "cd"}, {"", ""}, {"ab", "cd"}, {"", ""}, {"ab", "cd"}}));
  // Lines only: the same words give no table.
  EXPECT_TRUE(find({}, TableSettings{}, p).empty());
}

TEST(TableFinderTest, ExtractionAndTheCropToThePageBox) {
  PageChars p;
  p.row("in", 12, 12);
  std::vector<EdgeObj> edges = rules({10, 30, 50}, {10, 30});        // inside the page box
  for (const EdgeObj& e : rules({100, 120, 140}, {10, 30})) edges.push_back(e);  // touches its side
  for (const EdgeObj& e : rules({200, 220, 240}, {10, 30})) edges.push_back(e);  // outside
  PageGeometry geom = page(BBox{0, 0, 100, 100});
  geom.mediabox = Rect{0, 0, 612, 792};
  TableSettings s;
  EXPECT_EQ(finder::extract_tables_from_objects(p.chars, edges, geom, s, p.arena).size(), 3u);
  geom.force_crop = true;
  EXPECT_EQ(finder::extract_tables_from_objects(p.chars, edges, geom, s, p.arena),
            (PageTables{TableRows{{"in", ""}}}));
}

TEST(TableFinderTest, HostilePagesFinish) {
  const double nan = std::nan("");
  TableSettings s;
  TableSettings layout;
  layout.text_settings.layout = true;

  // Rules at +-1e300: three huge cells in each direction, text laid out
  // in a bounded grid.
  {
    PageChars p;
    p.row("ab", 10, 10);
    const auto edges = rules({-1e300, 0, 1e300}, {-1e300, 0, 1e300});
    const PageTables plain = finder::extract_tables_from_objects(p.chars, edges, page(), s, p.arena);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], (TableRows{{"", ""}, {"", "ab"}}));
    const PageTables grid = finder::extract_tables_from_objects(p.chars, edges, page(), layout, p.arena);
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_LT(grid[0][1][1]->size(), 5'000'000u);
  }

  // 100,000 dashes that join into a 100 x 100 grid of rules, among edges
  // with a NaN where it counts, and a character in every cell.
  {
    std::vector<EdgeObj> edges;
    for (int line = 0; line < 100; ++line) {
      for (int dash = 0; dash < 500; ++dash) {
        const double at = line * 10.0, from = dash * 1.98;
        edges.push_back(vert(at, from, from + 1));
        edges.push_back(horiz(at, from, from + 1));
      }
    }
    for (int k = 0; k < 6; ++k) {
      EdgeObj bad = k % 2 ? vert(5, 0, 100) : horiz(5, 0, 100);
      (k < 2 ? bad.x0 : k < 4 ? bad.top : k == 4 ? bad.x1 : bad.bottom) = nan;
      edges.push_back(bad);
    }
    PageChars p;
    for (int i = 0; i < 99; ++i)
      for (int j = 0; j < 99; ++j) p.add("x", i * 10 + 3, j * 10 + 3, i * 10 + 6, j * 10 + 6);
    p.add("y", nan, 5, 6, nan);
    const PageTables tables = finder::extract_tables_from_objects(p.chars, edges, page(), s, p.arena);
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0].size(), 99u);
    EXPECT_EQ(tables[0][50], std::vector<std::optional<std::string>>(99, "x"));
  }
}

}  // namespace
}  // namespace vostrel
