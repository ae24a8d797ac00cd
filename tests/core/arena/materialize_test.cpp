/*
 * Checks the step that turns a page built in an arena, with interned text keys and colour ids,
 * into a layout page that owns its data. Each test fills an arena page by hand, moves it into
 * materialize or materialize_analyzed, and reads the result by item index, so the order of
 * insertion matters. The checks cover values and optionals, the sharing of styles between items
 * painted alike, and nested figures. The last tests reset the arena, drop the slab pool or destroy
 * a first copy, and then read the page again to show that it depends on none of them.
 */
#include <gtest/gtest.h>
#include <cmath>

#include <algorithm>
#include <memory_resource>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "arena/arena_page.h"
#include "arena/page_arena.h"
#include "layout/arena/materialize.h"

namespace vostrel {
namespace {

// Supplies one arena, its context and builders for pages and characters. Keys, colour ids and bump
// lists made through ctx belong to the arena's current generation and must not be used after
// arena.reset().
class MaterializeTest : public ::testing::Test {
 protected:
  ArenaPage page(ArenaBox box = {0, 0, 612, 792}, double rotate = 0.0) {
    ArenaPage p;
    p.pageid = 7;
    p.bbox = box;
    p.rotate = rotate;
    // The item list takes its memory from the arena's bump blocks, so the page has to be
    // materialised before the arena is reset.
    p.items = ArenaItemList(ctx.bump());
    return p;
  }

  // Fills in fixed values that the tests compare against. mcid, tag and the two colour space names
  // stay unset, so a test that wants them must set them itself.
  ArenaChar make_char(std::string_view text, std::string_view font) {
    ArenaChar c;
    c.bbox = {1, 2, 3, 4};
    c.text = ctx.intern(text);
    c.fontname = ctx.intern(font);
    c.size = 12;
    c.upright = true;
    c.adv = 6.5;
    c.matrix = {12, 0, 0, 12, 1, 2};
    // Colours are stored as ids; equal component lists get the same id, so characters made here
    // agree in colour.
    c.ncolor = ctx.intern_color(std::vector<double>{0.25});
    c.scolor = ctx.intern_color(std::vector<double>{1, 0, 0});
    return c;
  }

  // Must stay above ctx: members are initialised in order of declaration, and ctx is built from
  // the arena.
  PageArena arena;
  ArenaContext ctx{arena};
};

TEST_F(MaterializeTest, EmptyPageKeepsIdBoxAndRotation) {
  // A negative corner and a fractional edge show that the box is neither moved to the origin nor
  // rounded.
  LTPage p = materialize(page({-5, 0, 100, 50.5}, 90.0), ctx);
  EXPECT_EQ(p.pageid, 7);
  EXPECT_EQ(p.bbox(), (Box4{-5, 0, 100, 50.5}));
  EXPECT_EQ(p.rotate, 90.0);
  EXPECT_TRUE(p.container.items.empty());
  // No analysis has run, so the groups are absent rather than an empty list.
  EXPECT_FALSE(p.container.groups.has_value());
}

TEST_F(MaterializeTest, CharactersGetTextsColoursAndColourSpaces) {
  ArenaPage p = page();
  ArenaChar a = make_char("A", "Helvetica");
  a.mcid = 3;
  a.tag = ctx.intern("Span");
  a.ncs_name = ctx.intern("DeviceGray");
  a.scs_name = ctx.intern("DeviceRGB");
  // The two bytes are the UTF-8 form of one character, and must come back as one text.
  ArenaChar b = make_char("\xC3\xA9", "Helvetica");
  b.scs_name = ctx.intern("DeviceCMYK");  // stroking name only
  ArenaChar c = make_char("C", "Times");
  // A colour without components is still a colour: it must read back as a present, empty list, not
  // as absent.
  c.ncolor = c.scolor = ctx.intern_color(std::vector<double>{});
  p.items.push_back(a);
  p.items.push_back(b);
  p.items.push_back(c);

  LTPage out = materialize(std::move(p), ctx);
  ASSERT_EQ(out.container.items.size(), 3u);
  // std::get throws when the item holds another type, so these lines check the kind of each item
  // as well.
  const auto& ca = std::get<LTChar>(out.container.items[0]);
  const auto& cb = std::get<LTChar>(out.container.items[1]);
  const auto& cc = std::get<LTChar>(out.container.items[2]);
  EXPECT_EQ(ca.text, "A");
  EXPECT_EQ(ca.fontname(), "Helvetica");
  EXPECT_EQ(ca.bbox(), (Box4{1, 2, 3, 4}));
  EXPECT_EQ(ca.size, 12);
  EXPECT_TRUE(ca.upright());
  EXPECT_EQ(ca.adv, 6.5);
  EXPECT_EQ(ca.matrix, (LTMatrix{12, 0, 0, 12, 1, 2}));
  EXPECT_EQ(ca.mcid(), 3);
  EXPECT_EQ(ca.tag(), "Span");
  EXPECT_EQ(ca.ncs(), "DeviceGray");
  EXPECT_EQ(ca.scs(), "DeviceRGB");
  EXPECT_EQ(ca.non_stroking_color(), (std::vector<double>{0.25}));
  EXPECT_EQ(ca.stroking_color(), (std::vector<double>{1, 0, 0}));

  EXPECT_EQ(cb.text, "\xC3\xA9");
  EXPECT_EQ(cb.fontname(), ca.fontname());
  EXPECT_EQ(cb.fontname().data(), ca.fontname().data());  // one text that the font's characters share
  EXPECT_FALSE(cb.mcid().has_value());
  EXPECT_FALSE(cb.tag().has_value());
  // Only the stroking name was set on b, so neither name may stand in for the other.
  EXPECT_FALSE(cb.ncs().has_value());
  EXPECT_EQ(cb.scs(), "DeviceCMYK");

  ASSERT_TRUE(cc.non_stroking_color().has_value());
  ASSERT_TRUE(cc.stroking_color().has_value());
  EXPECT_TRUE(cc.non_stroking_color()->empty());
  EXPECT_TRUE(cc.stroking_color()->empty());
  EXPECT_FALSE(cc.ncs().has_value());
  EXPECT_FALSE(cc.scs().has_value());
}

// Characters drawn in one state share one style; a state that differs in
// any one field, absent against present included, gets a style of its own.
TEST_F(MaterializeTest, CharactersShareAStylePerDrawingState) {
  struct Case {
    // Serves as the trace label and also selects the expected change further down, so the two
    // spellings must match.
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing and get the context as an
    // argument.
    void (*change)(ArenaChar&, ArenaContext&);
  };
  // Tag and colour space names reuse "Helvetica", the font's own key, so a style lookup that mixed
  // up the fields would be caught. The mcid case sets 0 because that must differ from no mcid.
  const Case cases[] = {
      {"font", [](ArenaChar& c, ArenaContext& x) { c.fontname = x.intern("Times"); }},
      {"mcid 0", [](ArenaChar& c, ArenaContext&) { c.mcid = 0; }},
      {"tag", [](ArenaChar& c, ArenaContext& x) { c.tag = x.intern("Helvetica"); }},
      {"ncs", [](ArenaChar& c, ArenaContext& x) { c.ncs_name = x.intern("Helvetica"); }},
      {"scs", [](ArenaChar& c, ArenaContext& x) { c.scs_name = x.intern("Helvetica"); }},
      {"upright", [](ArenaChar& c, ArenaContext&) { c.upright = false; }},
      {"ncolor", [](ArenaChar& c, ArenaContext& x) { c.ncolor = x.intern_color(std::vector<double>{0.5}); }},
      {"scolor", [](ArenaChar& c, ArenaContext& x) { c.scolor = x.intern_color(std::vector<double>{0.5}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArenaPage p = page();
    const ArenaChar base = make_char("A", "Helvetica");
    ArenaChar changed = base;
    c.change(changed, ctx);
    // The two states alternate, so comparing with the previous character alone would not be
    // enough: the third has to find the first one's style again.
    for (const ArenaChar& ch : {base, changed, base, changed}) p.items.push_back(ch);
    LTPage out = materialize(std::move(p), ctx);
    ASSERT_EQ(out.container.items.size(), 4u);
    const auto& c0 = std::get<LTChar>(out.container.items[0]);
    const auto& c1 = std::get<LTChar>(out.container.items[1]);
    const auto& c2 = std::get<LTChar>(out.container.items[2]);
    const auto& c3 = std::get<LTChar>(out.container.items[3]);
    EXPECT_NE(c0.style, c1.style);
    // Compares addresses, not contents: two equal copies would fail, since the point is that the
    // style is stored once.
    EXPECT_EQ(&c0.style.fields(), &c2.style.fields());
    EXPECT_EQ(&c1.style.fields(), &c3.style.fields());
    // The changed field reads as set, everything else as the base's.
    LTCharStyle::Fields want = c0.style.fields();
    // One side is made a std::string because == on two char pointers would compare addresses
    // instead of text.
    if (c.name == std::string("font")) want.fontname = LTFontName("Times");
    if (c.name == std::string("mcid 0")) want.mcid = 0;
    if (c.name == std::string("tag")) want.tag = "Helvetica";
    if (c.name == std::string("ncs")) want.ncs = "Helvetica";
    if (c.name == std::string("scs")) want.scs = "Helvetica";
    if (c.name == std::string("upright")) want.upright = false;
    if (c.name == std::string("ncolor")) want.non_stroking_color = LTColor({0.5});
    if (c.name == std::string("scolor")) want.stroking_color = LTColor({0.5});
    EXPECT_EQ(c1.style.fields(), want);
  }
}

TEST_F(MaterializeTest, PathShapesKeepGeometryOptionalsAndMarkedContent) {
  ArenaPage p = page();
  ColorId red = ctx.intern_color(std::vector<double>{1, 0, 0});
  ColorId gray = ctx.intern_color(std::vector<double>{0.5});

  ArenaLine plain;
  plain.linewidth = 2;
  // Drawn from right to left, so that the order of the ends and the order of the box corners
  // differ.
  plain.p0 = {5, 1};
  plain.p1 = {1, 3};
  plain.stroke = true;
  plain.stroking_color = red;
  plain.non_stroking_color = gray;

  // Starts as a copy, so a difference in the result can only come from the three fields set next.
  ArenaLine dashed = plain;
  dashed.dashing_style = ArenaDashing{{3, 1}, 0.5};
  dashed.mcid = 4;
  dashed.tag = ctx.intern("Artifact");

  ArenaRect flat;
  flat.bbox = {10, 20, 10, 5};  // zero width, corners not ordered
  flat.fill = true;
  flat.evenodd = true;
  // One operator with a point and one with none; both must be counted in the result.
  flat.original_path = std::vector<ArenaPathOp>{{'m', {{10, 20}}}, {'h', {}}};

  ArenaCurve single;
  single.pts = {{7, 8}};

  p.items.push_back(plain);
  p.items.push_back(dashed);
  p.items.push_back(flat);
  p.items.push_back(single);
  LTPage out = materialize(std::move(p), ctx);
  ASSERT_EQ(out.container.items.size(), 4u);

  const LTLine& l0 = std::get<LTLine>(out.container.items[0]);
  EXPECT_EQ(l0.p0(), (LTPoint{5, 1}));
  EXPECT_EQ(l0.p1(), (LTPoint{1, 3}));
  // The box is sorted although the ends are not: (5, 1) and (1, 3) give x from 1 to 5 and y from 1
  // to 3.
  EXPECT_EQ(l0.bbox(), (Box4{1, 1, 5, 3}));
  EXPECT_EQ(l0.curve.linewidth(), 2);
  EXPECT_TRUE(l0.curve.stroke);
  EXPECT_FALSE(l0.curve.fill);
  EXPECT_EQ(l0.curve.stroking_color(), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(l0.curve.non_stroking_color(), (std::vector<double>{0.5}));
  EXPECT_FALSE(l0.curve.original_path().has_value());
  EXPECT_FALSE(l0.curve.dashing_style().has_value());
  EXPECT_FALSE(l0.curve.get_mcid().has_value());
  EXPECT_FALSE(l0.curve.tag().has_value());

  const LTLine& l1 = std::get<LTLine>(out.container.items[1]);
  ASSERT_TRUE(l1.curve.dashing_style().has_value());
  EXPECT_EQ(l1.curve.dashing_style()->first, (std::vector<double>{3, 1}));
  EXPECT_EQ(l1.curve.dashing_style()->second, 0.5);
  // A dash pattern must not make the path look present; the optionals are independent.
  EXPECT_FALSE(l1.curve.original_path().has_value());
  EXPECT_EQ(l1.curve.get_mcid(), 4);
  EXPECT_EQ(l1.curve.tag(), "Artifact");

  const LTRect& r = std::get<LTRect>(out.container.items[2]);
  EXPECT_EQ(r.bbox(), (Box4{10, 5, 10, 20}));
  // bbox() puts 5 below 20, but the points still begin at the corner as it was given.
  EXPECT_EQ(r.curve.pts()[0], (LTPoint{10, 20}));
  EXPECT_TRUE(r.curve.fill);
  EXPECT_TRUE(r.curve.evenodd);
  ASSERT_TRUE(r.curve.original_path().has_value());
  EXPECT_EQ(r.curve.original_path()->size(), 2u);
  EXPECT_FALSE(r.curve.dashing_style().has_value());

  const LTCurve& c = std::get<LTCurve>(out.container.items[3]);
  EXPECT_TRUE(std::ranges::equal(c.pts(), std::vector<LTPoint>{{7, 8}}));
  // With one point the box collapses onto it, giving zero width and height.
  EXPECT_EQ(c.bbox(), (Box4{7, 8, 7, 8}));
}

// These shapes store no operators, only which form their path takes; original_path() must give the
// operators that follow from the points.
TEST_F(MaterializeTest, PathsReadFromTheirPointsAndSharedStyles) {
  ArenaPage p = page();
  ColorId red = ctx.intern_color(std::vector<double>{1, 0, 0});

  ArenaLine polygon;
  polygon.linewidth = 2;
  polygon.stroking_color = red;
  polygon.p0 = {0, 0};
  polygon.p1 = {4, 0};
  polygon.path_from_points = PathFromPoints::kPolygon;

  ArenaRect rect;
  rect.linewidth = 2;
  rect.stroking_color = red;
  rect.bbox = {0, 0, 4, 2};
  rect.path_from_points = PathFromPoints::kPolyline;

  ArenaCurve bezier;
  bezier.linewidth = 2;
  bezier.stroking_color = red;
  bezier.pts = {{0, 0}, {6, 0}};
  bezier.path_from_points = PathFromPoints::kOneBezier;
  // The two inner control points; the ends come from pts. The negative zero is there to see
  // whether its sign survives.
  bezier.control = {{{2, -0.0}, {4, 3}}};

  // Alike but for the sign of a dash phase's zero, or of the line width's.
  ArenaLine dashed = polygon;
  dashed.dashing_style = ArenaDashing{{3, 1}, 0.0};
  ArenaLine dashed_again = dashed;
  ArenaLine dashed_minus = dashed;
  dashed_minus.dashing_style = ArenaDashing{{3, 1}, -0.0};
  ArenaLine minus_width = polygon;
  minus_width.linewidth = -0.0;
  // Set only now, so the dashed copies made above keep width 2, while polygon and zero_width go in
  // with 0.0.
  polygon.linewidth = 0.0;
  ArenaLine zero_width = polygon;

  // This order fixes the indexes used below: the dashed lines are 3, 4 and 5, and the widths of
  // -0.0 and 0.0 are 6 and 7.
  for (const ArenaItem& item : std::vector<ArenaItem>{polygon, rect, bezier, dashed, dashed_again,
                                                      dashed_minus, minus_width, zero_width}) {
    p.items.push_back(item);
  }
  LTPage out = materialize(std::move(p), ctx);
  ASSERT_EQ(out.container.items.size(), 8u);
  // Lines and rectangles carry their curve as a member, while a curve item is one itself. The
  // reference points into out, so addresses taken through it can be compared.
  const auto curve = [&](size_t i) -> const LTCurve& {
    const LTItem& item = out.container.items[i];
    if (const auto* l = std::get_if<LTLine>(&item)) return l->curve;
    if (const auto* r = std::get_if<LTRect>(&item)) return r->curve;
    return std::get<LTCurve>(item);
  };

  EXPECT_EQ(curve(0).original_path(),
            (std::vector<LTPathOp>{{'m', {{0, 0}}}, {'l', {{4, 0}}}, {'h', {}}}));
  // The box (0, 0, 4, 2) is walked from its first corner along the bottom, up and back along the
  // top. A polyline is left open, so no 'h' follows.
  EXPECT_EQ(
      curve(1).original_path(),
      (std::vector<LTPathOp>{{'m', {{0, 0}}}, {'l', {{4, 0}}}, {'l', {{4, 2}}}, {'l', {{0, 2}}}}));
  const LTPathOps b = curve(2).original_path();
  EXPECT_EQ(b, (std::vector<LTPathOp>{{'m', {{0, 0}}}, {'c', {{2, 0}, {4, 3}, {6, 0}}}}));
  // -0.0 == 0.0 is true, so the comparison above cannot notice a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(b[1].points[0][1]));
  EXPECT_TRUE(std::ranges::equal(curve(2).pts(), std::vector<LTPoint>{{0, 0}, {6, 0}}));

  // One style for paths painted alike; values differing only in the bits
  // of a zero are kept apart, as they read back apart.
  const auto shared = [&](size_t a, size_t b) {
    return &curve(a).style.fields() == &curve(b).style.fields();
  };
  // A rectangle and a Bézier curve share one style: shape and path form are no part of it, only
  // the way they are painted.
  EXPECT_TRUE(shared(1, 2));
  EXPECT_TRUE(shared(3, 4));
  EXPECT_FALSE(shared(3, 5));
  EXPECT_TRUE(std::signbit(curve(5).dashing_style()->second));
  EXPECT_FALSE(shared(6, 7));
  EXPECT_TRUE(std::signbit(curve(6).linewidth()));
  EXPECT_FALSE(std::signbit(curve(7).linewidth()));
}

TEST_F(MaterializeTest, ImagesAndNestedFiguresKeepOrder) {
  ArenaPage p = page();
  ArenaImage bare;
  bare.name = ctx.intern("Im0");
  bare.bbox = {3, 4, 1, 2};  // passed through unchanged
  // Only the width is known; the halves of the pair are optional separately.
  bare.srcsize = {10, std::nullopt};
  bare.bits = 8;
  bare.colorspace = std::pmr::vector<StringKey>(ctx.bump());

  ArenaImage named = bare;
  named.name = ctx.intern("Im1");
  named.imagemask = true;
  named.colorspace.push_back(ctx.intern("Indexed"));
  named.colorspace.push_back(ctx.intern("DeviceRGB"));

  ArenaFigure inner;
  inner.name = ctx.intern("Inner");
  inner.bbox = {0, 0, 1, 1};
  inner.matrix = {2, 0, 0, 2, 5, 5};
  inner.items = ArenaItemList(ctx.bump());
  inner.items.push_back(named);

  ArenaFigure outer;
  outer.name = ctx.intern("Outer");
  outer.bbox = {0, 0, 10, 20};
  outer.matrix = {0, 1, -1, 0, 0, 0};
  outer.items = ArenaItemList(ctx.bump());
  outer.items.push_back(make_char("x", "F"));
  // inner already holds its image here, because the local is given up by the move.
  outer.items.push_back(std::move(inner));
  outer.items.push_back(make_char("y", "F"));

  p.items.push_back(bare);
  p.items.push_back(std::move(outer));
  p.items.push_back(make_char("z", "F"));

  LTPage out = materialize(std::move(p), ctx);
  ASSERT_EQ(out.container.items.size(), 3u);
  const LTImage& im = std::get<LTImage>(out.container.items[0]);
  EXPECT_EQ(im.name, "Im0");
  EXPECT_EQ(im.bbox(), (Box4{3, 4, 1, 2}));
  EXPECT_EQ(im.srcsize.first, 10);
  EXPECT_FALSE(im.srcsize.second.has_value());
  EXPECT_EQ(im.bits, 8);
  EXPECT_FALSE(im.imagemask);
  EXPECT_TRUE(im.colorspace.empty());

  const LTFigure& fo = *std::get<Owned<LTFigure>>(out.container.items[1]);
  EXPECT_EQ(fo.name, "Outer");
  // The matrix sends (x, y) to (-y, x), so width 10 and height 20 become x from -20 to 0 and y
  // from 0 to 10.
  EXPECT_EQ(fo.bbox(), (Box4{-20, 0, 0, 10}));  // (x, y, w, h) boxed under the matrix
  EXPECT_EQ(fo.matrix, (LTMatrix{0, 1, -1, 0, 0, 0}));
  ASSERT_EQ(fo.container.items.size(), 3u);
  EXPECT_EQ(std::get<LTChar>(fo.container.items[0]).text, "x");
  EXPECT_EQ(std::get<LTChar>(fo.container.items[2]).text, "y");
  const LTFigure& fi = *std::get<Owned<LTFigure>>(fo.container.items[1]);
  EXPECT_EQ(fi.name, "Inner");
  // Scaled by 2 and shifted by 5, the unit box runs from 5 to 7 both ways. The outer figure's
  // matrix is not applied on top.
  EXPECT_EQ(fi.bbox(), (Box4{5, 5, 7, 7}));
  ASSERT_EQ(fi.container.items.size(), 1u);
  const LTImage& im1 = std::get<LTImage>(fi.container.items[0]);
  EXPECT_EQ(im1.name, "Im1");
  EXPECT_TRUE(im1.imagemask);
  // The names must keep the order in which their keys were added.
  EXPECT_EQ(im1.colorspace, (std::vector<std::string>{"Indexed", "DeviceRGB"}));
  EXPECT_EQ(std::get<LTChar>(out.container.items[2]).text, "z");
}

TEST_F(MaterializeTest, ResultOutlivesTheArenaGeneration) {
  ArenaPage p = page();
  p.items.push_back(make_char("kept", "Courier"));
  LTPage out = materialize(std::move(p), ctx);
  arena.reset();
  // Interning after the reset may reuse the old text's memory, so a view left pointing into the
  // arena would now read the wrong text.
  ctx.intern("something else");
  const auto& c = std::get<LTChar>(out.container.items[0]);
  EXPECT_EQ(c.text, "kept");
  EXPECT_EQ(c.fontname(), "Courier");
}

// Materialising straight into the analysis gives the page that
// materialising and then analysing gives: same boxes, groups, others and
// order, with and without grouping, and for a page without characters.
TEST_F(MaterializeTest, AnalysedDirectlyEqualsMaterialisedThenAnalysed) {
  // Builds the page afresh on each call, because materialising takes it over by move and the two
  // routes each need their own.
  auto build = [&](bool with_chars) {
    ArenaPage p = page();
    ArenaImage im;
    im.name = ctx.intern("Im0");
    im.bbox = {300, 300, 400, 400};
    im.colorspace = std::pmr::vector<StringKey>(ctx.bump());
    p.items.push_back(im);
    if (!with_chars) return p;
    // Spaces inside the words and a row of spaces alone make the analysis deal with word gaps and
    // a line without visible text.
    const char* words[] = {"ab cd", "ef", "gh ij", "  "};
    for (int col = 0; col < 2; ++col) {
      for (int row = 0; row < 4; ++row) {
        // The columns start at x = 50 and x = 300, far enough apart for the analysis to have more
        // than one block of text to order.
        double x = 50 + 250 * col;
        for (const char* t = words[row]; *t; ++t, x += 6) {
          ArenaChar c = make_char(std::string(1, *t), col ? "Times" : "Helvetica");
          // Characters are 6 wide and touch, so "ab cd" covers 50 to 80; rows are 10 high and 14
          // apart, which leaves a gap of 4.
          c.bbox = {x, 700.0 - 14 * row, x + 6, 710.0 - 14 * row};
          // One row gets another style, so styles change along the page.
          if (row == 2) c.ncs_name = ctx.intern("DeviceGray");
          p.items.push_back(c);
        }
      }
    }
    ArenaFigure fig;
    fig.name = ctx.intern("Fm0");
    fig.bbox = {0, 0, 10, 10};
    fig.matrix = {1, 0, 0, 1, 0, 0};
    fig.items = ArenaItemList(ctx.bump());
    fig.items.push_back(make_char("f", "F"));
    p.items.push_back(std::move(fig));
    p.items.push_back(make_char("z", "F"));
    return p;
  };
  for (bool with_chars : {true, false}) {
    // An absent flow value is the case without grouping.
    for (std::optional<double> flow : {std::optional<double>(0.5), std::optional<double>()}) {
      SCOPED_TRACE(with_chars);
      SCOPED_TRACE(flow.has_value());
      LAParams lp;
      lp.boxes_flow = flow;
      LTPage expected = materialize(build(with_chars), ctx);
      expected.analyze(lp);
      const LTPage direct = materialize_analyzed(build(with_chars), ctx, lp);
      EXPECT_EQ(direct, expected);
      EXPECT_EQ(direct.container.items.size(), expected.container.items.size());
      if (with_chars) {
        EXPECT_GE(expected.container.items.size(), 4u);  // boxes and others
      }
      EXPECT_EQ(direct.container.groups.has_value(), expected.container.groups.has_value());
    }
  }
}

// A page dense enough for its characters to be kept in a shared slab is the
// same page as from the heap, and stays readable after the slabs' pool, the
// analysis and the arena's generation are gone.
TEST_F(MaterializeTest, CharactersInSlabsOutliveThePool) {
  const auto build = [&] {
    ArenaPage p = page();
    // 40 lines of 60 characters: a block of a few hundred KiB.
    for (int row = 0; row < 40; ++row) {
      for (int col = 0; col < 60; ++col) {
        ArenaChar c = make_char(std::string(1, static_cast<char>('a' + (row + col) % 26)),
                                row % 2 ? "Times" : "Helvetica");
        // Neighbours are 1 apart, and every seventh character adds 4: column 6 ends at 82 and
        // column 7 begins at 87.
        const double x = 20 + 9.0 * col + (col / 7) * 4;
        c.bbox = {x, 760.0 - 18 * row, x + 8, 772.0 - 18 * row};
        p.items.push_back(c);
      }
    }
    return p;
  };
  LAParams lp;
  // Made without a pool, this page is the reference for the comparisons below.
  const LTPage from_heap = materialize_analyzed(build(), ctx, lp);
  std::optional<LTPage> from_slabs;
  {
    // The pool dies at the end of this block while from_slabs lives on, so the page itself has to
    // keep its slabs alive.
    auto pool = std::make_unique<SlabPool>();
    from_slabs = materialize_analyzed(build(), ctx, lp, pool.get());
  }
  arena.reset();
  ASSERT_FALSE(from_heap.container.items.empty());
  EXPECT_EQ(*from_slabs, from_heap);
  // A second copy of the page shares the block; it outlives the first.
  LTPage copy = *from_slabs;
  // Destroying the first page may only drop its share of the block; the copy is read in full right
  // after.
  from_slabs.reset();
  EXPECT_EQ(copy, from_heap);

  // The lines read pieces of one list, end to end, that lies in the slabs
  // with the characters (on the heap without a pool).
  const auto pieces = [](const LTPage& pg) {
    // The spans point into the page they came from, so that page must outlive them.
    std::vector<std::span<const TextLineElement>> out;
    for (const LTItem& item : pg.container.items) {
      const auto* box = std::get_if<TextBoxType>(&item);
      if (box == nullptr) continue;
      for (const auto& line : std::get<LTTextBoxHorizontal>(*box).lines) out.push_back(line.elements);
    }
    // Boxes need not list their lines in memory order. Sorted by address, pieces of one list must
    // touch each other.
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.data() < b.data(); });
    return out;
  };
  // The cast gives both entries the same pointer type, which the braced list needs.
  for (const LTPage* pg : {static_cast<const LTPage*>(&copy), &from_heap}) {
    const auto lines = pieces(*pg);
    // One line for each of the 40 rows: the wider gaps must not split a row in two.
    ASSERT_EQ(lines.size(), 40u);
    for (size_t i = 1; i < lines.size(); ++i) {
      // Each piece starts exactly where the one before it ends, so there is neither a hole nor an
      // overlap.
      EXPECT_EQ(lines[i].data(), lines[i - 1].data() + lines[i - 1].size()) << i;
    }
    EXPECT_EQ(SlabPool::in_slab(lines.front().data()), pg == &copy);
  }
}

}  // namespace
}  // namespace vostrel
