// Edges from rectangles, polylines and words, and the edge filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "layout/table/edges.h"

namespace vostrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
constexpr auto H = Orientation::Horizontal;
constexpr auto V = Orientation::Vertical;

WordObj word(double x0, double x1, double top, double bottom) {
  WordObj w;
  w.text = "w";
  w.x0 = x0;
  w.x1 = x1;
  w.top = top;
  w.bottom = bottom;
  w.width = x1 - x0;
  w.height = bottom - top;
  return w;
}

TEST(RectToEdgesTest, FourSidesInOrderAsGiven) {
  const auto e = edges::rect_to_edges(BBox{10, 20, 50, 80});
  const std::vector<EdgeObj> expected = {
      {10, 50, 20, 20, 40, 0, H, "rect_edge"},
      {10, 50, 80, 80, 40, 0, H, "rect_edge"},
      {10, 10, 20, 80, 0, 60, V, "rect_edge"},
      {50, 50, 20, 80, 0, 60, V, "rect_edge"},
  };
  EXPECT_EQ(e, expected);
  // Not reordered: x1 < x0 gives top and bottom sides of negative width.
  const auto r = edges::rect_to_edges(BBox{50, 20, 10, 20});
  EXPECT_EQ(r[0].width, -40);
  EXPECT_EQ(r[2].height, 0);
}

TEST(CurveToEdgesTest, SegmentsAroundEpsilon) {
  struct Case {
    std::vector<Point> pts;
    std::vector<EdgeObj> expected;
  };
  const double eps = edges::kEpsilon;
  const Case cases[] = {
      {{}, {}},
      {{{1, 1}}, {}},
      {{{0, 0}, {1e-17, 5}}, {{0, 1e-17, 0, 5, 1e-17, 5, V, "curve_edge"}}},
      {{{0, 0}, {3, 4}}, {{0, 3, 0, 4, 3, 4, std::nullopt, "curve_edge"}}},
      {{{2, 2}, {2, 2}}, {{2, 2, 2, 2, 0, 0, V, "curve_edge"}}},  // zero length: Vertical
      {{{0, 0}, {eps, 5}}, {{0, eps, 0, 5, eps, 5, std::nullopt, "curve_edge"}}},  // not below
      {{{5, 0}, {0, eps / 2}}, {{0, 5, 0, eps / 2, 5, eps / 2, H, "curve_edge"}}},
      // A closed polyline gives its closing segment too.
      {{{0, 0}, {10, 0}, {10, 10}, {0, 0}},
       {{0, 10, 0, 0, 10, 0, H, "curve_edge"},
        {10, 10, 0, 10, 0, 10, V, "curve_edge"},
        {0, 10, 0, 10, 10, 10, std::nullopt, "curve_edge"}}},
      // NaN fails both tests; minNum/maxNum take the number.
      {{{kNaN, 0}, {4, 9}}, {{4, 4, 0, 9, 0, 9, std::nullopt, "curve_edge"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edges::curve_to_edges(c.pts, "curve_edge"), c.expected) << c.pts.size();
  }
}

TEST(WordsToEdgesHTest, RowsAboveTheThreshold) {
  EXPECT_TRUE(edges::words_to_edges_h({}, 1).empty());
  const std::vector<WordObj> one = {word(5, 25, 10, 20)};
  EXPECT_EQ(edges::words_to_edges_h(one, 1),
            (std::vector<EdgeObj>{{5, 25, 10, 10, 20, 0, H, "word_edge"},
                                  {5, 25, 20, 20, 20, 0, H, "word_edge"}}));
  EXPECT_TRUE(edges::words_to_edges_h(one, 2).empty());

  // Tops 10, 10.8 and 11.6 chain into one row; the row at 40 has one word
  // only and is dropped at threshold 2, but still no edge spans its x.
  const std::vector<WordObj> words = {word(0, 10, 10, 18), word(20, 30, 10.8, 19),
                                      word(40, 50, 11.6, 20), word(-100, 200, 40, 50)};
  const auto e = edges::words_to_edges_h(words, 2);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], (EdgeObj{0, 50, 10, 10, 50, 0, H, "word_edge"}));
  EXPECT_EQ(e[1], (EdgeObj{0, 50, 20, 20, 50, 0, H, "word_edge"}));

  // Every kept row spans the union of all kept rows, in row order.
  const auto all = edges::words_to_edges_h(words, 1);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2].top, 40);
  EXPECT_EQ(all[3].top, 50);
  for (const EdgeObj& x : all) {
    EXPECT_EQ(x.x0, -100);
    EXPECT_EQ(x.x1, 200);
  }
}

TEST(WordsToEdgesVTest, ColumnsFromLeftSides) {
  // Three words at x0 = 50 of widths 10, 20 and 30: only the x0 family
  // reaches three words.
  const std::vector<WordObj> words = {word(50, 60, 10, 20), word(50, 70, 30, 40),
                                      word(50, 80, 50, 60)};
  EXPECT_EQ(edges::words_to_edges_v(words, 3),
            (std::vector<EdgeObj>{{50, 50, 10, 60, 0, 50, V, "word_edge"},
                                  {80, 80, 10, 60, 0, 50, V, "word_edge"}}));
  EXPECT_TRUE(edges::words_to_edges_v(words, 4).empty());
  EXPECT_TRUE(edges::words_to_edges_v({}, 0).empty());
}

TEST(WordsToEdgesVTest, LargerAndEarlierFamiliesWinCondensing) {
  // Right-aligned column of three (x1 = 100) and a left-aligned column of
  // two (x0 = 120) further right: the right-side family is larger and wins;
  // the separate left column survives at threshold 2.
  const std::vector<WordObj> words = {word(70, 100, 0, 10), word(80, 100, 20, 30),
                                      word(90, 100, 40, 50), word(120, 130, 0, 10),
                                      word(120, 140, 20, 30)};
  const auto e = edges::words_to_edges_v(words, 2);
  std::vector<double> xs;
  for (const EdgeObj& x : e) xs.push_back(x.x0);
  EXPECT_EQ(xs, (std::vector<double>{70, 120, 140}));

  // Equal sizes: x0 beats x1 beats centre. Two words share x0, x1 and
  // centre; the x0 box comes first and the other two, equal to it, go.
  const std::vector<WordObj> pair = {word(10, 20, 0, 10), word(10, 20, 20, 30)};
  const auto p = edges::words_to_edges_v(pair, 2);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].x0, 10);
  EXPECT_EQ(p[1].x0, 20);
}

TEST(WordsToEdgesVTest, SharedSidesOverlapCornersDoNot) {
  auto rules = [](const std::vector<WordObj>& words) {
    std::vector<double> xs;
    for (const EdgeObj& e : edges::words_to_edges_v(words, 2)) xs.push_back(e.x0);
    return xs;
  };
  // Column A (x0 = 0, three words, box 0..10 by 0..30) and column B (x1 =
  // 20, two words, box 10..20 by 0..20) share the side x = 10: B goes.
  EXPECT_EQ(rules({word(0, 10, 0, 10), word(0, 5, 10, 20), word(0, 3, 20, 30),
                   word(10, 20, 0, 10), word(13, 20, 10, 20)}),
            (std::vector<double>{0, 10}));
  // Column C (x0 = 10, box 10..20 by 20..40) meets A' (0..10 by 0..20) at
  // the corner (10, 20) only: both give rules.
  EXPECT_EQ(rules({word(0, 10, 0, 10), word(0, 8, 10, 20), word(10, 20, 20, 30),
                   word(10, 18, 30, 40)}),
            (std::vector<double>{0, 10, 20}));
}

TEST(WordsToEdgesVTest, ManyColumnsAndNaNFinish) {
  // 30000 columns of three words each, and their x1 and centre families on
  // top: condensing must not compare every pair.
  std::vector<WordObj> words;
  for (int i = 0; i < 30000; ++i) {
    for (int r = 0; r < 3; ++r) words.push_back(word(i * 4.0, i * 4.0 + 2, r * 10.0, r * 10.0 + 8));
  }
  EXPECT_EQ(edges::words_to_edges_v(words, 1).size(), 30001u);
  // NaN sides: the folds skip them, so an all-NaN side becomes an infinity
  // of the wrong sign and that box overlaps nothing. With every x0 NaN the
  // x0 and centre families are one cluster each, and all 30000 reversed x1
  // boxes are kept beside them: 30002 rules and the closing one.
  for (WordObj& w : words) w.x0 = kNaN;
  EXPECT_EQ(edges::words_to_edges_v(words, 3).size(), 30003u);
  for (WordObj& w : words) w.top = kNaN;
  EXPECT_EQ(edges::words_to_edges_h(words, 1).size(), 2u);
}

TEST(FilterEdgesTest, TypeOrientationAndLength) {
  const std::vector<EdgeObj> input = {
      {0, 10, 5, 5, 10, 0, H, "line"},          // 0
      {0, 0, 0, 2, 0, 2, V, "line"},            // 1: height 2
      {0, 0.5, 0, 0, 0.5, 0, H, "rect_edge"},   // 2: width 0.5
      {0, 3, 0, 4, 3, 4, std::nullopt, "curve_edge"},  // 3: slanted, width 3
      {0, 0, 0, 0, 0, 0, V, "line"},            // 4: zero length
      {0, 1, 0, 0, kNaN, 0, H, "line"},         // 5: NaN width
  };
  auto picked = [&](std::optional<Orientation> o, std::optional<std::string_view> type, double min) {
    std::vector<int> out;
    for (const EdgeObj& e : edges::filter_edges(input, o, type, min)) {
      for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == e && !(std::isnan(e.width))) out.push_back(static_cast<int>(i));
      }
    }
    return out;
  };
  EXPECT_EQ(picked(std::nullopt, std::nullopt, 0), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(picked(std::nullopt, std::nullopt, 1), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(picked(H, std::nullopt, 1), (std::vector<int>{0}));
  EXPECT_EQ(picked(V, std::nullopt, 0), (std::vector<int>{1, 4}));
  EXPECT_EQ(picked(std::nullopt, "line", 0), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(picked(std::nullopt, "rect_edge", 100), (std::vector<int>{}));
  EXPECT_TRUE(edges::filter_edges(input, std::nullopt, std::nullopt, kNaN).empty());
  EXPECT_TRUE(edges::filter_edges(input, std::nullopt, std::nullopt, -kInf).size() == 5);
}

}  // namespace
}  // namespace vostrel
