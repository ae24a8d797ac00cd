#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "layout/analysis/reading_order.h"
#include "layout/analysis/spatial/box_grouping.h"
#include "layout/params/la_params.h"

namespace vostrel {
namespace {

TextBoxType hbox(Box4 b, int32_t tag) {
  LTTextBoxHorizontal h;
  h.component.set_bbox(b);
  h.index = tag;
  return h;
}

TextBoxType vbox(Box4 b, int32_t tag) {
  LTTextBoxVertical v;
  v.component.set_bbox(b);
  v.index = tag;
  return v;
}

std::vector<int32_t> tags(const std::vector<TextBoxType>& boxes) {
  std::vector<int32_t> out;
  for (const auto& b : boxes) out.push_back(index_of(b));
  return out;
}

TEST(ReadingOrderTest, SaturatingTruncation) {
  const double inf = std::numeric_limits<double>::infinity();
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  struct Case {
    double v;
    int64_t want;
  } cases[] = {{-100000.2, -100000}, {-100000.7, -100000}, {0.4, 0},       {-0.4, 0},
               {-1.5, -1},           {-1.9, -1},           {std::nan(""), 0}, {inf, max},
               {-inf, min},          {9.3e18, max},        {-9.3e18, min}};
  for (const auto& c : cases) EXPECT_EQ(saturating_trunc_i64(c.v), c.want) << c.v;
}

TEST(ReadingOrderTest, FixedKeyOrdersVerticalFirstAndTruncatesToThousandths) {
  std::vector<TextBoxType> boxes = {
      hbox({200, 100.0002, 210, 110}, 0),  // same step as the next: x0 decides
      hbox({50, 100.0007, 60, 110}, 1),
      hbox({0, 500, 10, 510}, 2),          // top of the page
      vbox({0, 0, 10, 50}, 3),             // bottom left, still before any horizontal
      vbox({300, 0, 310, 50}, 4),
      hbox({5, 0.0004, 9, 1}, 5),          // 0.0004 and -0.0004: both terms 0,
      hbox({5, -0.0004, 9, 1}, 6),         // equal keys keep their order
      hbox({1, std::nan(""), 2, 1}, 7),    // NaN y0 counts as 0
  };
  order_boxes_fixed(boxes, LAParams{});
  EXPECT_EQ(tags(boxes), (std::vector<int32_t>{4, 3, 2, 1, 0, 7, 5, 6}));
}

TEST(ReadingOrderTest, GroupKeys) {
  // At the default weight, left edge 0 / centre 100 reads before left edge
  // 300 / centre 90: keys -300 and 150 - 270 = -120.
  EXPECT_EQ(lrtb_key({0, 95, 10, 105}, 0.5), -300);
  EXPECT_EQ(lrtb_key({300, 85, 310, 95}, 0.5), -120);
  EXPECT_EQ(lrtb_key({7, 1, 9, 3}, 1), -8);   // ignores x
  EXPECT_EQ(lrtb_key({7, 1, 9, 3}, -1), 14);  // ignores y
  EXPECT_EQ(tbrl_key({7, 1, 9, 3}, 1), -32);
  EXPECT_EQ(tbrl_key({7, 1, 9, 3}, -1), -6);
  // The first product is fused onto the second term: find inputs where one
  // rounding and two differ, and check the key takes the fused value.
  const double f = 0.3;
  int differing = 0;
  for (int k = 1; k < 200; ++k) {
    // Near-cancelling terms expose the rounding of the first product.
    const double x0 = k * 0.1, y0 = 0, y1 = 0.7 * x0 / 1.3;
    const double fused = std::fma(1.0 - f, x0, (1.0 + f) * (-(y0 + y1)));
    const double twice = (1.0 - f) * x0 + (1.0 + f) * (-(y0 + y1));
    EXPECT_EQ(lrtb_key({x0, y0, x0 + 1, y1}, f), fused);
    const double vfused = std::fma(-(1.0 + f), x0 + (x0 + 1), (1.0 - f) * (-y1));
    EXPECT_EQ(tbrl_key({x0, y0, x0 + 1, y1}, f), vfused);
    differing += fused != twice;
  }
  EXPECT_GT(differing, 0);
}

TEST(ReadingOrderTest, NaNKeysStayInTheirSlots) {
  const double nan = std::nan("");
  EXPECT_EQ(stable_order_by_key({3, nan, 1, 2, nan, 0}),
            (std::vector<size_t>{5, 1, 2, 3, 4, 0}));
  EXPECT_EQ(stable_order_by_key({1, 1, 0}), (std::vector<size_t>{2, 0, 1}));
  EXPECT_TRUE(stable_order_by_key({}).empty());
}

// A group of two is ordered as the stable sort orders any group: a NaN key
// or equal keys leave both members where they are.
TEST(ReadingOrderTest, GroupOfTwoOrdersLikeTheStableSort) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Box4 first, second;
    std::vector<int32_t> want;
  } cases[] = {
      {"second reads first", {0, 0, 10, 10}, {0, 50, 10, 60}, {1, 0}},
      {"already in order", {0, 50, 10, 60}, {0, 0, 10, 10}, {0, 1}},
      {"equal keys", {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 1}},
      {"NaN first", {nan, 0, 10, 10}, {0, 50, 10, 60}, {0, 1}},
      {"NaN second", {0, 0, 10, 10}, {nan, 50, 10, 60}, {0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<TextGroupElement> two;
    two.emplace_back(hbox(c.first, 0));
    two.emplace_back(hbox(c.second, 1));
    LTTextGroup g = LTTextGroup::create(std::move(two), false);
    g.analyze(LAParams{});
    EXPECT_EQ(tags(g.collect_textboxes()), c.want) << c.name;
  }
}

TEST(ReadingOrderTest, LinesOfABoxReadDownOrLeft) {
  LTTextBoxHorizontal h;
  for (double y1 : {10.0, 30.0, 20.0, 30.0}) {
    LTTextLineHorizontal l;
    l.component = {0, y1 - 5, 10, y1};
    l.word_margin = y1 + h.lines.size();  // tags the line
    h.lines.push_back(l);
  }
  h.analyze(LAParams{});
  std::vector<double> got;
  for (const auto& l : h.lines) got.push_back(l.word_margin);
  EXPECT_EQ(got, (std::vector<double>{31, 33, 22, 10}));

  LTTextBoxVertical v;
  for (double x1 : {5.0, 50.0, 20.0}) {
    LTTextLineVertical l;
    l.component = {x1 - 5, 0, x1, 10};
    v.lines.push_back(l);
  }
  v.analyze(LAParams{});
  EXPECT_EQ(v.lines[0].component.x1, 50);
  EXPECT_EQ(v.lines[2].component.x1, 5);
}

TEST(ReadingOrderTest, TreeOrderNumberingAndWrappers) {
  // [[b0, b1], b2] with b2 at the top left and b1 above b0.
  std::vector<TextGroupElement> inner;
  inner.emplace_back(hbox({0, 0, 10, 10}, 0));
  inner.emplace_back(hbox({0, 20, 10, 30}, 1));
  std::vector<TextGroupElement> outer;
  outer.emplace_back(Owned<LTTextGroup>(LTTextGroup::create(std::move(inner), false)));
  outer.emplace_back(hbox({0, 100, 10, 110}, 2));
  LTTextGroup tree = LTTextGroup::create(std::move(outer), false);

  LAParams p;
  p.boxes_flow = 1.0;
  LTTextGroup sorted = tree;
  sorted.analyze(p);
  EXPECT_EQ(tags(sorted.collect_textboxes()), (std::vector<int32_t>{2, 1, 0}));
  IndexAssigner assigner{10};
  assigner.run(sorted);
  EXPECT_EQ(assigner.index, 13);
  EXPECT_EQ(tags(sorted.collect_textboxes()), (std::vector<int32_t>{10, 11, 12}));

  // The vertical wrapper reads the top level right to left by centre at f=1:
  // all boxes share x, so the order of the top level is kept.
  LTTextGroupTBRL tbrl{tree};
  tbrl.analyze(p);
  EXPECT_EQ(tags(tbrl.group.collect_textboxes()), (std::vector<int32_t>{1, 0, 2}));
  LTTextGroupLRTB lrtb{tree};
  lrtb.group.vertical = true;
  lrtb.analyze(p);
  EXPECT_EQ(tags(lrtb.group.collect_textboxes()), (std::vector<int32_t>{2, 1, 0}));
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// The order read from the merges alone is the order of the group trees the
// grouping builds, each ordered and walked: boxes of both kinds, boxes with
// NaN sides, a run cut short by the queue limit, and several weights.
TEST(ReadingOrderTest, MergedOrderMatchesTheGroupTrees) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(0, 500), size(1, 60);
  const double nan = std::nan("");
  for (int round = 0; round < 60; ++round) {
    const size_t n = 2 + rng() % 70;
    std::vector<Box4> boxes;
    std::vector<uint8_t> vertical;
    // Every other round on a coarse grid: boxes in one row tie on their
    // keys at weight 1, and members with equal keys keep their order.
    const bool grid = round % 2 == 1;
    for (size_t i = 0; i < n; ++i) {
      double x = pos(rng), y = pos(rng);
      if (grid) {
        x = 10.0 * static_cast<double>(rng() % 12);
        y = 10.0 * static_cast<double>(rng() % 6);
      }
      Box4 b{x, y, x + (grid ? 8 : size(rng)), y + (grid ? 4 : size(rng) / 4)};
      // Many NaN left sides: two of them merged give a group NaN there too
      // unless built as the group builds its box.
      if (round % 5 == 4 && rng() % 3 == 0) b[0] = nan;
      boxes.push_back(b);
      vertical.push_back(round % 3 == 2 && rng() % 4 == 0);
    }
    const size_t limit = round % 4 == 3 ? 40 + rng() % 200 : kMaxQueuedGroupingEntries;
    LAParams p;
    p.boxes_flow = std::array<double, 3>{0.5, -1.0, 1.0}[(round / 2) % 3];

    std::vector<TextGroupElement> elements;
    for (size_t i = 0; i < n; ++i) {
      const auto tag = static_cast<int32_t>(i);
      elements.emplace_back(vertical[i] ? vbox(boxes[i], tag) : hbox(boxes[i], tag));
    }
    std::vector<int32_t> want;
    for (LTTextGroup& tree : group_textboxes_exact_impl(std::move(elements), limit)) {
      tree.analyze(p);
      for (int32_t t : tags(tree.collect_textboxes())) want.push_back(t);
    }
    std::vector<int32_t> got;
    for (size_t i : merged_box_order(boxes, vertical, grouping_merges(boxes, limit), p)) {
      got.push_back(static_cast<int32_t>(i));
    }
    EXPECT_EQ(got, want) << "round " << round << ", " << n << " boxes";
  }
}

}  // namespace
}  // namespace vostrel
