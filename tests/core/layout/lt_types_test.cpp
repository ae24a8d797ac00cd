/*
 * Checks the geometry, copying and text of layout items by building them through their factories
 * and comparing exact boxes, points, paths and strings. Items are nested as in a real page:
 * characters and annotations go into lines, lines into text boxes, boxes into groups, and
 * characters and figures into a page. Two helpers, ch and hline, make the small inputs, and each
 * test builds its own objects, so the tests share no mutable state and can run in any order. The
 * value tests copy or move an object, change one side and check that the other has kept its
 * content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "layout/types/lt_item.h"

namespace vostrel {
namespace {

// Containers with nothing in them report the inverted box {M, M, -M, -M}. Taking the minimum of
// the low edges and the maximum of the high edges then makes the first real box win outright,
// without a special case for empty.
constexpr double M = kLayoutMax;

// The last builder argument is the box height, so ch(0, 0, 10, 10) passes 10 and ch(1, 1, 2, 2)
// passes 1.
LTChar ch(double x0, double y0, double x1, double y1, const char* text = "a") {
  return LTChar::builder({x0, y0, x1, y1}, text, "F1", y1 - y0).build();
}

// Builds a line whose characters all sit in the same unit square; their positions play no part,
// because the caller's box is set on the line at the end.
LTTextLineHorizontal hline(std::initializer_list<const char*> texts, Box4 box) {
  auto l = LTTextLineHorizontal::create(0.1);
  l.elements.reserve(texts.size());
  for (const char* t : texts) {
    // Only the first byte decides: "\n" or a leading space becomes an annotation, which has no
    // box, and other text becomes a character.
    if (t[0] == '\n' || t[0] == ' ') {
      l.elements.emplace_back(std::in_place_type<LTAnno>, LTAnno::create(t));
    } else {
      l.add_element(Owned<LTChar>(ch(0, 0, 1, 1, t)));
    }
  }
  // add_element does not grow the line's box, so without this call the line would still carry the
  // inverted box and add nothing to the text box that takes it in.
  l.component.set_bbox(box);
  return l;
}

TEST(LTComponentTest, OverlapAndDistance) {
  LTComponent a{0, 0, 10, 10}, b{12, 5, 20, 15}, c{5, 20, 8, 30};
  EXPECT_FALSE(a.is_hoverlap(b));
  // Horizontally a ends at 10 and b starts at 12, a gap of 2. Vertically 0..10 and 5..15 share 5,
  // so the same pair overlaps on one axis and not on the other.
  EXPECT_DOUBLE_EQ(a.hdistance(b), 2);
  EXPECT_DOUBLE_EQ(a.hoverlap(b), 0);
  EXPECT_TRUE(a.is_voverlap(b));
  EXPECT_DOUBLE_EQ(a.voverlap(b), 5);
  EXPECT_DOUBLE_EQ(a.vdistance(c), 10);
  EXPECT_TRUE(a.is_hoverlap(c));
  // The overlap is the smaller of the two crosswise edge distances, not the shared length: c is
  // only 3 wide, from 5 to 8, yet the result is 5.
  EXPECT_DOUBLE_EQ(a.hoverlap(c), 5);  // min(|0-8|, |10-5|)
  LTComponent nan{0, 0, std::nan(""), 1};
  // Comparisons with NaN are false, so a NaN width does not count as empty, while a width of
  // exactly zero does, even with a height of 5.
  EXPECT_FALSE(nan.is_empty());
  EXPECT_TRUE((LTComponent{0, 0, 0, 5}.is_empty()));
}

TEST(LTCurveTest, BoundsAndPoints) {
  auto empty = LTCurve::create(1, {}, true, false, false, std::nullopt, std::nullopt);
  EXPECT_EQ(empty.bbox(), (Box4{M, M, -M, -M}));
  EXPECT_EQ(empty.get_pts(), "");

  // The corners arrive in descending order. The points keep that order, walking (x0, y0), (x1,
  // y0), (x1, y1), (x0, y1), while the bounding box is sorted into {0, 5, 10, 20}.
  auto r = LTRect::create(1, {10, 20, 0, 5}, true, false, false, std::nullopt, std::nullopt);
  EXPECT_TRUE(std::ranges::equal(r.curve.pts(), std::vector<LTPoint>{{10, 20}, {0, 20}, {0, 5}, {10, 5}}));
  EXPECT_EQ(r.bbox(), (Box4{0, 5, 10, 20}));

  auto l = LTLine::create(1, {5, 1}, {1, 3}, true, false, false, std::nullopt, std::nullopt);
  // The box sorts x into 1..5, but p0 still returns the start point as given, so the direction of
  // the line is not lost.
  EXPECT_EQ(l.bbox(), (Box4{1, 1, 5, 3}));
  EXPECT_EQ(l.p0(), (LTPoint{5, 1}));

  auto c = LTCurve::create(1, {{1, 2}, {3.14159, -0.5}}, true, false, false, std::nullopt,
                           std::nullopt);
  EXPECT_EQ(c.get_pts(), "1.000,2.000,3.142,-0.500");
  // Written like the box numbers beside them in XML.
  auto odd = LTCurve::create(1, {{std::nan(""), INFINITY}, {-INFINITY, 0.0625}}, true, false, false,
                             std::nullopt, std::nullopt);
  // 0.0625 is exact in binary and lies halfway between 0.062 and 0.063; the tie goes to the even
  // digit, giving 0.062.
  EXPECT_EQ(odd.get_pts(), "NaN,inf,-inf,0.062");

  // A NaN coordinate yields to the others.
  auto n = LTCurve::create(1, {{std::nan(""), 2}, {3, 4}}, true, false, false, std::nullopt,
                           std::nullopt);
  EXPECT_EQ(n.bbox(), (Box4{3, 2, 3, 4}));
}

TEST(LTCurveTest, OneBezierSegmentNeedsExactlyTwoPoints) {
  // Control points given with other than two points never overwrite them.
  const std::vector<LTPoint> three{{1, 2}, {3, 4}, {5, 6}};
  const LTCurve c = LTCurve::create_styled(three, true, false, false, LTPathStyle(), {},
                                           PathFromPoints::kOneBezier, {{{7, 7}, {8, 8}}});
  EXPECT_EQ(c.pts().to_vector(), three);
  // The request for a Bezier path is dropped along with its control points, so the curve ends up
  // with no path at all.
  EXPECT_FALSE(c.original_path().has_value());
  const LTCurve two = LTCurve::create_styled(std::vector<LTPoint>{{1, 2}, {3, 4}}, true, false,
                                             false, LTPathStyle(), {}, PathFromPoints::kOneBezier,
                                             {{{7, 7}, {8, 8}}});
  // With two points the path is put together from both sources: a move to the first point, then a
  // curve through the two control points that ends at the second point.
  EXPECT_EQ(two.original_path(),
            (std::vector<LTPathOp>{{'m', {{1, 2}}}, {'c', {{7, 7}, {8, 8}, {3, 4}}}}));
}

TEST(LTCurveTest, KeepsItsPathWhetherReadFromThePointsOrHeld) {
  using Ops = std::vector<LTPathOp>;
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    const char* name;
    std::vector<LTPoint> pts;
    // Absent and empty are different values here: nullopt means no path was recorded, while Ops{}
    // is a recorded path with no operations. Both have a case below.
    std::optional<Ops> path;
  };
  const Case cases[] = {
      {"no path", {{1, 2}, {3, 4}}, std::nullopt},
      {"move and line", {{1, 2}, {3, 4}}, Ops{{'m', {{1, 2}}}, {'l', {{3, 4}}}}},
      {"closed", {{1, 2}, {3, 4}}, Ops{{'m', {{1, 2}}}, {'l', {{3, 4}}}, {'h', {}}}},
      {"NaN point", {{nan, 2}, {3, 4}}, Ops{{'m', {{nan, 2}}}, {'l', {{3, 4}}}}},
      // Held: points that differ from the painted ones, if only in the sign
      // of a zero, and paths of another shape.
      {"other points", {{1, 2}, {3, 4}}, Ops{{'m', {{1, 2}}}, {'l', {{3, 5}}}}},
      {"signed zero", {{0.0, 2}, {3, 4}}, Ops{{'m', {{-0.0, 2}}}, {'l', {{3, 4}}}}},
      // One Bezier segment from the first point to the second: its control
      // points are kept with them, exactly.
      {"curve", {{1, 2}, {3, 4}}, Ops{{'m', {{1, 2}}}, {'c', {{0, 0}, {1, 1}, {3, 4}}}}},
      {"curve, odd control points", {{1, 2}, {3, 4}},
       Ops{{'m', {{1, 2}}}, {'c', {{-0.0, nan}, {inf, -inf}, {3, 4}}}}},
      {"curve to another point", {{1, 2}, {3, 4}},
       Ops{{'m', {{1, 2}}}, {'c', {{0, 0}, {1, 1}, {3, -4}}}}},
      {"curve from another point", {{1, 2}, {3, 4}},
       Ops{{'m', {{-1, 2}}}, {'c', {{0, 0}, {1, 1}, {3, 4}}}}},
      {"curve closed", {{1, 2}, {3, 4}},
       Ops{{'m', {{1, 2}}}, {'c', {{0, 0}, {1, 1}, {3, 4}}}, {'h', {}}}},
      {"two curves", {{1, 2}, {3, 4}, {5, 6}},
       Ops{{'m', {{1, 2}}}, {'c', {{0, 0}, {1, 1}, {3, 4}}}, {'c', {{4, 4}, {5, 5}, {5, 6}}}}},
      {"curve with too few points", {{1, 2}, {3, 4}}, Ops{{'m', {{1, 2}}}, {'c', {{3, 4}}}}},
      {"empty path", {{1, 2}, {3, 4}}, Ops{}},
      {"many points", {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
       Ops{{'m', {{0, 0}}}, {'l', {{1, 0}}}, {'l', {{1, 1}}}, {'l', {{0, 1}}}, {'h', {}}}},
      {"no points", {}, Ops{{'h', {}}}},
      {"polyline", {{0, 0}, {1, 0}, {1, 1}},
       Ops{{'m', {{0, 0}}}, {'l', {{1, 0}}}, {'l', {{1, 1}}}}},
      {"line to a point of its own", {{0, 0}, {1, 0}, {1, 1}},
       Ops{{'m', {{0, 0}}}, {'l', {{1, 0}}}, {'l', {{1, 2}}}}},
      // More than two points: read from the path when they open it.
      {"closing line", {{0, 0}, {1, 0}, {1, 1}},
       Ops{{'m', {{0, 0}}}, {'l', {{1, 0}}}, {'l', {{1, 1}}}, {'l', {{0, 0}}}, {'h', {}}}},
      // Four points, whatever their shape.
      {"rectangle with its own path", {{0, 0}, {2, 0}, {2, 1}, {0, 1}},
       Ops{{'m', {{0, 0}}}, {'l', {{2, 0}}}, {'l', {{2, 1}}}, {'l', {{0, 1}}}, {'l', {{0, 0}}}, {'h', {}}}},
      {"not quite a rectangle", {{0.0, 0}, {2, 0}, {2, 1}, {-0.0, 1}},
       Ops{{'m', {{0.0, 0}}}, {'l', {{2, 0}}}, {'l', {{2, 1}}}, {'l', {{-0.0, 1}}}, {'h', {}}}},
      {"corners in another order", {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
       Ops{{'m', {{0, 0}}}, {'l', {{0, 1}}}, {'l', {{1, 1}}}, {'l', {{1, 0}}}, {'h', {}}}},
  };
  // Compares bytes because == would reject a NaN that was kept correctly and accept 0.0 in place
  // of -0.0. The size check comes first so that a[i] stays in range, and the local p gives memcmp
  // an address even if a[i] yields a temporary.
  const auto bits = [](const auto& a, const std::vector<LTPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
      const LTPoint p = a[i];
      if (std::memcmp(&p, &b[i], sizeof(LTPoint)) != 0) return false;
    }
    return true;
  };
  const auto path_bits = [&](const LTPathOps& got, const std::optional<Ops>& want) {
    // An expected nullopt is met only by an absent path; an expected empty list needs a path that
    // is present and has size zero.
    if (!want) return !got.has_value();
    if (!got.has_value() || got.size() != want->size()) return false;
    for (size_t i = 0; i < want->size(); ++i) {
      if (got[i].command != (*want)[i].first || !bits(got[i].points, (*want)[i].second)) {
        return false;
      }
    }
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three flags are stroke, fill and evenodd, in that order, and are checked again after the
    // assignment below.
    LTCurve curve = LTCurve::create_with_dashing(2, c.pts, true, false, true, std::nullopt,
                                                 std::nullopt, LTPathOps(c.path), std::nullopt);
    curve.set_marked_content(7, "Span");
    EXPECT_TRUE(bits(curve.pts(), c.pts));
    EXPECT_TRUE(path_bits(curve.original_path(), c.path));
    // Copies, moves and assignments keep both; a moved-from curve has none.
    LTCurve copy = curve;
    EXPECT_TRUE(bits(copy.pts(), c.pts));
    EXPECT_TRUE(path_bits(copy.original_path(), c.path));
    LTCurve moved = std::move(copy);
    EXPECT_TRUE(bits(moved.pts(), c.pts));
    EXPECT_TRUE(path_bits(moved.original_path(), c.path));
    EXPECT_TRUE(copy.pts().empty());
    // Begins with three other points and all three flags the opposite way round, so an assignment
    // that skipped one of them would show.
    LTCurve assigned = LTCurve::create(1, {{9, 9}, {8, 8}, {7, 7}}, false, true, false,
                                       std::nullopt, std::nullopt);
    assigned = moved;
    EXPECT_TRUE(bits(assigned.pts(), c.pts));
    EXPECT_TRUE(path_bits(assigned.original_path(), c.path));
    EXPECT_EQ(assigned.get_mcid(), 7);
    EXPECT_EQ(assigned.tag(), "Span");
    EXPECT_TRUE(assigned.stroke && !assigned.fill && assigned.evenodd);
    // NaN is unequal to itself, so equality only holds without one.
    bool has_nan = false;
    for (const LTPoint& p : c.pts) has_nan |= std::isnan(p[0]) || std::isnan(p[1]);
    // The path has to be searched too: in "curve, odd control points" the points are plain numbers
    // and the NaN is only in a control point.
    for (const LTPathOp& op : c.path.value_or(Ops{})) {
      for (const LTPoint& p : op.second) has_nan |= std::isnan(p[0]) || std::isnan(p[1]);
    }
    if (!has_nan) {
      EXPECT_EQ(assigned, curve);
    }
    // New points leave the painted path as it was.
    assigned.set_pts(std::vector<LTPoint>{{5, 5}});
    EXPECT_TRUE(bits(assigned.pts(), {{5, 5}}));
    // This matters most where the path can be read from the points. In "move and line" it must
    // still give (1, 2) and (3, 4) after the points become (5, 5). The step comes last because it
    // makes the curve differ from its case.
    EXPECT_TRUE(path_bits(assigned.original_path(), c.path));
  }
}

TEST(LTFigureTest, BoxIsTransformedRectangle) {
  auto f = LTFigure::create("Fm1", {0, 0, 10, 20}, {2, 0, 0, 2, 5, 5});
  EXPECT_EQ(f.bbox(), (Box4{5, 5, 25, 45}));
  auto r = LTFigure::create("Fm1", {0, 0, 10, 20}, {0, 1, -1, 0, 0, 0});
  // The matrix is a quarter turn that sends (x, y) to (-y, x), so corner (10, 20) lands on (-20,
  // 10). The box is fitted around the turned corners, which keeps its low edges below its high
  // ones.
  EXPECT_EQ(r.bbox(), (Box4{-20, 0, 0, 10}));
  EXPECT_TRUE(r.container.items.empty());
  EXPECT_FALSE(r.container.groups.has_value());
}

TEST(LTCharTest, BuilderDefaultsAndColourSpaces) {
  auto c = LTChar::with_colors_matrix({1, 2, 3, 4}, "x", "Helv", 9, false, 5.5,
                                      {1, 0, 0, 1, 2, 3}, 7, "P", std::vector<double>{0.5},
                                      std::nullopt);
  EXPECT_EQ(c.bbox(), (Box4{1, 2, 3, 4}));
  EXPECT_FALSE(c.upright());
  EXPECT_EQ(c.mcid(), 7);
  // Giving a colour value, here {0.5}, does not imply a colour space; the name stays absent until
  // it is set.
  EXPECT_FALSE(c.ncs().has_value());
  EXPECT_FALSE(c.scs().has_value());
  c.set_ncs("DeviceGray");
  EXPECT_EQ(c.ncs(), "DeviceGray");
  auto d = LTChar::builder({0, 0, 1, 1}, "y", "F", 1).build();
  EXPECT_TRUE(d.upright());
  EXPECT_EQ(d.matrix, kIdentityMatrix);
  EXPECT_FALSE(d.mcid().has_value());
}

TEST(LTTextBoxTest, GrowsByLinesAndConcatenatesText) {
  auto box = LTTextBoxHorizontal::create();
  EXPECT_EQ(box.get_text(), "");
  EXPECT_EQ(box.bbox(), (Box4{M, M, -M, -M}));
  box.add(hline({"a", "b", "\n"}, {0, 0, 10, 10}));
  box.add(hline({"c", "d", "\n"}, {5, -5, 20, 8}));
  EXPECT_EQ(box.bbox(), (Box4{0, -5, 20, 10}));
  // Adding lines does not number the box; -1 is the value it has from creation.
  EXPECT_EQ(box.index, -1);
  // The line breaks come from the "\n" annotations inside the lines. The box only joins the texts,
  // so without them the result would be "abcd".
  EXPECT_EQ(box.get_text(), "ab\ncd\n");
}

TEST(LTTextLineTest, AddElementLeavesBoxAndTracker) {
  auto l = LTTextLineHorizontal::create(0.1);
  l.add_element(Owned<LTChar>(ch(5, 5, 9, 9)));
  // The character covers 5..9, yet the line still has the inverted box it was created with, and
  // its tracker has not moved either.
  EXPECT_EQ(l.bbox(), (Box4{M, M, -M, -M}));
  EXPECT_EQ(l.x1_tracker, M);
  auto v = LTTextLineVertical::create(0.1);
  EXPECT_EQ(v.y0_tracker, -M);
}

TEST(LTTextGroupTest, VerticalFlagAndBox) {
  TextBoxType h = LTTextBoxHorizontal::create();
  std::get<LTTextBoxHorizontal>(h).add(hline({"a", "\n"}, {0, 0, 1, 1}));
  TextBoxType v = LTTextBoxVertical::create();
  EXPECT_FALSE(is_vertical(TextGroupElement(h)));
  EXPECT_TRUE(is_vertical(TextGroupElement(v)));
  auto inner = LTTextGroup::create({TextGroupElement(v)}, false);
  // A group answers with the flag it was created with, not with the direction of its members: this
  // one holds a vertical box and is still not vertical, and the reverse holds for g below.
  EXPECT_FALSE(is_vertical(TextGroupElement(Owned<LTTextGroup>(inner))));
  auto g = LTTextGroup::create({TextGroupElement(h)}, true);
  EXPECT_EQ(g.bbox(), (Box4{0, 0, 1, 1}));
  EXPECT_TRUE(is_vertical(TextGroupElement(Owned<LTTextGroup>(g))));
  EXPECT_EQ(LTTextGroup::create({}, false).bbox(), (Box4{M, M, -M, -M}));
}

// Each round wraps the previous group one level deeper, to 200000 levels. Copying, comparing or
// destroying such a tree with a nested call per level could exhaust the stack.
TEST(LTTextGroupTest, DeepTreesCopyCompareAndDestroyWithoutRecursion) {
  TextBoxType leaf = LTTextBoxHorizontal::create();
  LTTextGroup g = LTTextGroup::create({TextGroupElement(leaf)}, false);
  for (int i = 0; i < 200000; ++i) {
    std::vector<TextGroupElement> members;
    // Moving g keeps each round cheap, where a copy would duplicate the whole tree built so far. g
    // is assigned a new group before it is read again.
    members.emplace_back(Owned<LTTextGroup>(std::move(g)));
    members.emplace_back(leaf);
    g = LTTextGroup::create(std::move(members), false);
  }
  LTTextGroup copy = g;
  EXPECT_TRUE(copy == g);
  // Element 1 is the leaf added in the last round, next to the deeper group at 0. Changing its
  // index from -1 to 5 makes the trees unequal, so comparison must look at the boxes as well as
  // the shape.
  std::get<LTTextBoxHorizontal>(std::get<TextBoxType>(copy.elements[1])).index = 5;
  EXPECT_FALSE(copy == g);
}

TEST(LTPageTest, CopyIsEqualAndIndependent) {
  auto page = LTPage::create(1, {0, 0, 612, 792}, 0);
  page.add(ch(0, 0, 10, 10));
  auto fig = LTFigure::create("Im0", {0, 0, 1, 1}, kIdentityMatrix);
  fig.add(ch(1, 1, 2, 2, "z"));
  page.add(Owned<LTFigure>(std::move(fig)));
  page.container.groups = std::vector<LTTextGroup>{LTTextGroup::create({}, false)};
  LTPage copy = page;
  EXPECT_EQ(copy, page);
  // Item 1 is the figure, since items keep the order in which they were added. Emptying it and the
  // group list in the copy tests both nested owners; the page must keep its one figure character
  // and its one group.
  std::get<Owned<LTFigure>>(copy.container.items[1])->container.items.clear();
  copy.container.groups->clear();
  EXPECT_NE(copy, page);
  ASSERT_EQ(std::get<Owned<LTFigure>>(page.container.items[1])->container.items.size(), 1u);
  EXPECT_EQ(page.container.groups->size(), 1u);
}

}  // namespace
}  // namespace vostrel
