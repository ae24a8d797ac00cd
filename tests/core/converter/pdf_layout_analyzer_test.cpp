/*
 * Plays sequences of drawing calls into PDFLayoutAnalyzer and inspects the page that
 * end_page_arena() hands back. A page starts with begin_page, takes CTM changes, paths,
 * characters, figures and tags, and can be ended once its figures are closed. Names, tags and
 * colours in the result are keys into the PageArena whose context the analyzer was given, so that
 * arena has to be kept for as long as the page is read. The text-only tests send the same calls
 * through a full collection and through collect_text_only and demand the same item counts and the
 * same text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arena/page_arena.h"
#include "converter/base/pdf_layout_analyzer.h"
#include "converter/text/arena_text_writer.h"

namespace vostrel {
namespace {

// One component here and three in kRed, so the size of an interned colour tells which of the two
// it is.
const std::vector<double> kBlack{0.0};
const std::vector<double> kRed{1.0, 0.0, 0.0};

// The stroking colour comes first, then the non-stroking one. A null dash pointer leaves
// dashing_style empty on the item.
PathStyle style() { return PathStyle{1.5, kRed, kBlack, nullptr}; }

// These helpers carry the letters of the PDF path operators, so a path in a test reads like a
// content stream. Points are in user space; the analyzer applies the CTM.
PathOp m(double x, double y) { return PathOp::make('m', {x, y}); }
PathOp l(double x, double y) { return PathOp::make('l', {x, y}); }
// Two control points, then the end point. A curve's pts take up the end point alone.
PathOp c(double x1, double y1, double x2, double y2, double x3, double y3) {
  return PathOp::make('c', {x1, y1, x2, y2, x3, y3});
}
PathOp h() { return PathOp::make('h', {}); }

class AnalyzerTest : public ::testing::Test {
 protected:
  AnalyzerTest() : an(std::nullopt, 1, arena.context()) {}

  // begin_page uses its matrix for the page box. The CTM for drawing is set separately, so a test
  // that wants another one has to call set_ctm after this.
  void open_page() {
    an.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
    an.set_ctm(Matrix::identity());
  }
  // Figures must be closed before this is called, or end_page_arena throws. The page is moved out,
  // but its keys still refer to the fixture's arena.
  ArenaPage finish() {
    auto p = an.end_page_arena();
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
  }
  // Draws one path, stroked and not filled, on a page of its own. The CTM is set after open_page,
  // which would otherwise put the identity back.
  ArenaPage paint(const std::vector<PathOp>& ops, Matrix ctm = Matrix::identity()) {
    open_page();
    an.set_ctm(ctm);
    an.paint_path(style(), true, false, false, ops);
    return finish();
  }

  // Must stay above the analyzer: members are built in the order of declaration, and the
  // constructor passes arena.context() on. Destruction runs in reverse, so the analyzer goes
  // first.
  PageArena arena;
  PDFLayoutAnalyzer an;
};

// The matrix maps (x, y) to (y, 612 - x), so the corners (0, 0) and (612, 792) become (0, 612) and
// (792, 0). The page box is the size between them, moved to the origin: 792 by 612. The turn shows
// in the box and not in rotate.
TEST_F(AnalyzerTest, PageBoxFollowsThePageMatrix) {
  an.begin_page(Rect{0, 0, 612, 792}, Matrix{0, -1, 1, 0, 0, 612});
  ArenaPage p = finish();
  EXPECT_EQ(p.bbox, (ArenaBox{0, 0, 792, 612}));
  EXPECT_EQ(p.pageid, 1);
  EXPECT_EQ(p.rotate, 0.0);

  // Corners given in falling order: doubled, they are (200, 200) and (100, 40), and the distances
  // 100 and 160 come out positive.
  an.begin_page(Rect{100, 100, 50, 20}, Matrix{2, 0, 0, 2, 0, 0});
  EXPECT_EQ(finish().bbox, (ArenaBox{0, 0, 100, 160}));
}

// Ending with no page open gives an empty optional and uses up no number, so the first real page
// still gets 1. After two pages pageno() holds the number the next one would take.
TEST_F(AnalyzerTest, PagesAreNumberedFromTheStartNumber) {
  EXPECT_FALSE(an.end_page_arena().has_value());  // no page open
  EXPECT_EQ(an.pageno(), 1);
  open_page();
  EXPECT_EQ(finish().pageid, 1);
  open_page();
  EXPECT_EQ(finish().pageid, 2);
  EXPECT_FALSE(an.end_page_arena().has_value());
  EXPECT_EQ(an.pageno(), 3);
}

enum class Kind { None, Line, Rect, Curve };

// Items of other types, such as figures, give None, so they show up as a wrong entry in the list
// instead of going unnoticed.
Kind kind_of(const ArenaItem& item) {
  if (item.get_if<ArenaLine>()) return Kind::Line;
  if (item.get_if<ArenaRect>()) return Kind::Rect;
  if (item.get_if<ArenaCurve>()) return Kind::Curve;
  return Kind::None;
}

// A path is split at each m, and the operators of a piece decide its type. One l makes a line,
// with or without h. Four sides parallel to the axes make a rectangle once the piece is closed, be
// it by h, by a line back to the start or by both; an end at (10, 11) for a start at (10, 10)
// leaves it open and gives a curve. A path that does not start with m makes no item.
TEST_F(AnalyzerTest, PathsBecomeLinesRectanglesOrCurves) {
  // Corners may be slightly out of line: 5e-7 still makes a rectangle and 1e-6 no longer does, so
  // the tolerance ends between the two.
  const double off = 5e-7;
  struct Case {
    const char* what;
    std::vector<PathOp> ops;
    std::vector<Kind> kinds;
  };
  // A lone m is treated by its surroundings. As the entire path it makes a curve, but next to
  // other pieces it is dropped, so m m l and m l m give one line each.
  const std::vector<Case> cases = {
      {"re", {m(10, 10), l(60, 10), l(60, 40), l(10, 40), h()}, {Kind::Rect}},
      {"vertical first", {m(10, 10), l(10, 40), l(60, 40), l(60, 10), h()}, {Kind::Rect}},
      {"closed by a line", {m(10, 10), l(60, 10), l(60, 40), l(10, 40), l(10, 10)}, {Kind::Rect}},
      {"open four lines", {m(10, 10), l(60, 10), l(60, 40), l(10, 40), l(10, 11)}, {Kind::Curve}},
      {"line back then close", {m(0, 0), l(5, 0), l(5, 5), l(0, 5), l(0, 0), h()}, {Kind::Rect}},
      {"rotated 45", {m(0, 0), l(10, 10), l(0, 20), l(-10, 10), h()}, {Kind::Curve}},
      {"nearly square", {m(0, 0), l(10, off), l(10 + off, 10), l(off, 10), h()}, {Kind::Rect}},
      {"off by 1e-6", {m(0, 0), l(10, 1e-6), l(10, 10), l(0, 10), h()}, {Kind::Curve}},
      {"ml", {m(1, 2), l(3, 4)}, {Kind::Line}},
      {"mlh", {m(1, 2), l(3, 4), h()}, {Kind::Line}},
      {"mll", {m(1, 2), l(3, 4), l(5, 6)}, {Kind::Curve}},
      {"mh", {m(1, 2), h()}, {Kind::Curve}},
      {"mc", {m(0, 0), c(1, 1, 2, 2, 3, 0)}, {Kind::Curve}},
      {"starts with a line", {l(1, 2), l(3, 4)}, {}},
      {"empty", {}, {}},
      {"lone move", {m(1, 1)}, {Kind::Curve}},
      {"line then rect", {m(0, 0), l(5, 5), m(10, 10), l(20, 10), l(20, 20), l(10, 20), h()},
       {Kind::Line, Kind::Rect}},
      {"m m l", {m(0, 0), m(1, 1), l(2, 2)}, {Kind::Line}},
      {"trailing lone move", {m(0, 0), l(1, 1), m(5, 5)}, {Kind::Line}},
  };
  for (const Case& cs : cases) {
    ArenaPage p = paint(cs.ops);
    std::vector<Kind> got;
    for (const ArenaItem& it : p.items) got.push_back(kind_of(it));
    EXPECT_EQ(got, cs.kinds) << cs.what;
  }
}

// The box is taken from the first and third corner as drawn, (60, 40) and (10, 10), so x0 can be
// greater than x1. Code that reads a rectangle must not count on ordered corners.
TEST_F(AnalyzerTest, RectangleKeepsFirstAndThirdCornerAndFullOriginalPath) {
  ArenaPage p = paint({m(60, 40), l(60, 10), l(10, 10), l(10, 40), l(60, 40), h()});
  ASSERT_EQ(p.items.size(), 1u);
  const ArenaRect* r = p.items[0].get_if<ArenaRect>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bbox, (ArenaBox{60, 40, 10, 10}));  // not ordered
  ASSERT_TRUE(r->original_path.has_value());
  // The redundant line back to the start and the h are both kept, so the original path has six
  // operators although four corners suffice for the box.
  ASSERT_EQ(r->original_path->size(), 6u);
  EXPECT_EQ((*r->original_path)[5].command, 'h');
  EXPECT_TRUE((*r->original_path)[5].points.empty());
  EXPECT_EQ(r->linewidth, 1.5);
  EXPECT_TRUE(r->stroke);
  EXPECT_FALSE(r->fill);
  EXPECT_FALSE(r->dashing_style.has_value());
}

// The CTM maps (x, y) to (2x + 100, 2y). The end points (0, 0) and (3, 0) therefore become (100,
// 0) and (106, 0), and the control points (102, 2) and (104, 4).
TEST_F(AnalyzerTest, CurvePointsAndKeptPathAreMappedByTheCtm) {
  Matrix ctm{2, 0, 0, 2, 100, 0};
  ArenaPage p = paint({m(0, 0), c(1, 1, 2, 2, 3, 0)}, ctm);
  const ArenaCurve* cv = p.items[0].get_if<ArenaCurve>();
  ASSERT_NE(cv, nullptr);
  EXPECT_TRUE(std::ranges::equal(cv->pts, std::vector<ArenaPoint>{{100, 0}, {106, 0}}));
  // One Bezier segment through the points: only its control points are kept.
  EXPECT_FALSE(cv->original_path.has_value());
  // With this mark the path can be rebuilt: a move to the first point, then one curve through the
  // two control points to the second.
  EXPECT_EQ(cv->path_from_points, PathFromPoints::kOneBezier);
  EXPECT_EQ(cv->control, (std::array<ArenaPoint, 2>{{{102, 2}, {104, 4}}}));

  // Two segments: the path is kept, mapped.
  ArenaPage held = paint({m(0, 0), c(1, 1, 2, 2, 3, 0), c(4, 4, 5, 5, 6, 0)}, ctm);
  const ArenaCurve* both = held.items[0].get_if<ArenaCurve>();
  ASSERT_NE(both, nullptr);
  // A second curve has no room in the two control slots, so the path cannot be derived from the
  // points and is stored in full.
  EXPECT_EQ(both->path_from_points, PathFromPoints::kNo);
  EXPECT_EQ(both->original_path.to_vector(),
            (std::vector<ArenaPathOp>{{'m', {{100, 0}}},
                                      {'c', {{102, 2}, {104, 4}, {106, 0}}},
                                      {'c', {{108, 8}, {110, 10}, {112, 0}}}}));

  ArenaPage q = paint({m(1, 2), h()});
  const ArenaCurve* two = q.items[0].get_if<ArenaCurve>();
  ASSERT_NE(two, nullptr);
  // An h adds the starting point once more, so a curve has at least two points here even though
  // the path never moves.
  EXPECT_TRUE(std::ranges::equal(two->pts, std::vector<ArenaPoint>{{1, 2}, {1, 2}}));

  ArenaPage r = paint({m(0, 0), l(10, 10), l(0, 20), l(-10, 10), h()});
  // Four corners plus the repeated start for h.
  EXPECT_EQ(r.items[0].get_if<ArenaCurve>()->pts.size(), 5u);
}

// The path goes from right to left, and p0 and p1 keep that direction. Swapping the ends would
// reverse the line on output, since its path is read back from these two points.
TEST_F(AnalyzerTest, LineEndsAndColoursAndDash) {
  std::optional<ArenaDashing> dash = ArenaDashing{{3, 2}, 1};
  open_page();
  an.paint_path(PathStyle{0.5, kRed, kBlack, &dash}, false, true, true, std::vector{m(5, 1), l(1, 3)});
  ArenaPage p = finish();
  const ArenaLine* line = p.items[0].get_if<ArenaLine>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->p0, (ArenaPoint{5, 1}));
  EXPECT_EQ(line->p1, (ArenaPoint{1, 3}));
  // Drawn through its two points: read back from them, not kept.
  EXPECT_EQ(line->path_from_points, PathFromPoints::kPolyline);
  EXPECT_FALSE(line->original_path.has_value());
  EXPECT_TRUE(line->fill);
  EXPECT_TRUE(line->evenodd);
  // Stroking colour is interned first.
  EXPECT_EQ(line->stroking_color, 0u);
  EXPECT_EQ(line->non_stroking_color, 1u);
  // Three components prove that key 0 is the red stroking colour. Keys count up from 0 because the
  // arena is fresh.
  EXPECT_EQ(arena.color(0).size(), 3u);
  ASSERT_TRUE(line->dashing_style.has_value());
  EXPECT_EQ(line->dashing_style->first, (std::vector<double>{3, 2}));
  EXPECT_EQ(line->dashing_style->second, 1);
}

// Tag and MCID are looked up separately. The tag is that of the innermost section, Span, while the
// MCID comes from the innermost section that has one, here the outer P with 7. The second path is
// drawn after both were closed and carries neither.
TEST_F(AnalyzerTest, MarkedContentOnPaths) {
  open_page();
  PDFStackDict outer;
  outer.emplace("MCID", PDFStackValue::make_int(7));
  an.begin_tag(PSLiteral(std::string_view("P")), &outer);
  an.begin_tag(PSLiteral(std::string_view("Span")), nullptr);
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 1)});
  an.end_tag();
  an.end_tag();
  an.end_tag();  // one too many: ignored
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 1)});
  ArenaPage p = finish();
  ASSERT_EQ(p.items.size(), 2u);
  const ArenaLine* in = p.items[0].get_if<ArenaLine>();
  EXPECT_EQ(in->mcid, 7);
  ASSERT_TRUE(in->tag.has_value());
  EXPECT_EQ(arena.resolve(*in->tag), "Span");
  const ArenaLine* out = p.items[1].get_if<ArenaLine>();
  EXPECT_FALSE(out->mcid.has_value());
  EXPECT_FALSE(out->tag.has_value());
}

// Integers are cut to 32 bits and read as signed: 2^32 + 5 gives 5, and 0xFFFFFFFF gives -1. Reals
// and names are not converted, even when they look like a number, and count as no MCID.
TEST_F(AnalyzerTest, McidValuesKeepLow32BitsOfIntegersOnly) {
  struct Case {
    std::optional<PDFStackValue> value;
    std::optional<int32_t> expected;
  };
  const std::vector<Case> cases = {
      {PDFStackValue::make_int((int64_t{1} << 32) + 5), 5},
      {PDFStackValue::make_int(0xFFFFFFFFLL), -1},
      {PDFStackValue::make_int(-3), -3},
      {PDFStackValue::make_real(3.0), std::nullopt},
      {PDFStackValue::make_name("3"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& cs : cases) {
    PDFStackDict props;
    if (cs.value) props.emplace("MCID", *cs.value);
    an.begin_tag(PSLiteral(std::string_view("T")), &props);
    EXPECT_EQ(an.current_mcid(), cs.expected);
    // Closes the section so that the next case starts without an inherited MCID.
    an.end_tag();
  }
  an.begin_tag(PSLiteral(std::string_view("T")), nullptr);
  EXPECT_FALSE(an.current_mcid().has_value());
  // A section without properties still sets the current tag, though it brings no MCID.
  EXPECT_TRUE(an.current_tag_key().has_value());
}

// Sections without an MCID have to leave the outer one in force, and closing a section has to
// bring back what was in force before it. Both are checked with 100000 sections in between, a
// depth at which a lookup by recursion would fail.
TEST_F(AnalyzerTest, InnermostMcidSurvivesDeepAndPoppedSections) {
  PDFStackDict with2;
  with2.emplace("MCID", PDFStackValue::make_int(2));
  PDFStackDict with5;
  with5.emplace("MCID", PDFStackValue::make_int(5));
  an.begin_tag(PSLiteral(std::string_view("A")), &with2);
  for (int i = 0; i < 100000; ++i) an.begin_tag(PSLiteral(std::string_view("B")), nullptr);
  EXPECT_EQ(an.current_mcid(), 2);
  an.begin_tag(PSLiteral(std::string_view("C")), &with5);
  an.begin_tag(PSLiteral(std::string_view("D")), nullptr);
  EXPECT_EQ(an.current_mcid(), 5);
  EXPECT_EQ(an.arena().resolve(*an.current_tag_key()), "D");
  an.end_tag();
  an.end_tag();
  // Closing D and C uncovers A's 2 again, while the tag falls back to the nearest B.
  EXPECT_EQ(an.current_mcid(), 2);
  EXPECT_EQ(an.arena().resolve(*an.current_tag_key()), "B");
  for (int i = 0; i < 100000; ++i) an.end_tag();
  // A alone is left open; its end below clears both values.
  EXPECT_EQ(an.current_mcid(), 2);
  an.end_tag();
  EXPECT_FALSE(an.current_mcid().has_value());
  EXPECT_FALSE(an.current_tag_key().has_value());
}

// Open sections are dropped when the next page begins, not when the current one ends. A reader of
// the tag between two pages still sees the old one.
TEST_F(AnalyzerTest, BeginPageClearsMarkedContent) {
  an.begin_tag(PSLiteral(std::string_view("Left")), nullptr);
  open_page();
  EXPECT_FALSE(an.current_tag_key().has_value());
  an.begin_tag(PSLiteral(std::string_view("Open")), nullptr);
  finish();
  EXPECT_TRUE(an.current_tag_key().has_value());  // survives the end of a page
}

// A figure is filed in its parent at its place in drawing order, so the page reads line, figure,
// line. Its box is kept as passed in, without the shift by 5 that the CTM would add.
TEST_F(AnalyzerTest, FiguresNestAndKeepTheirReceivedBox) {
  open_page();
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 1)});
  an.set_ctm(Matrix{1, 0, 0, 1, 5, 0});
  an.begin_figure("Outer", Rect{10, 10, 100, 50}, Matrix{2, 0, 0, 2, 0, 0});
  an.begin_figure("Inner", Rect{0, 0, 1, 1}, Matrix::identity());
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 1)});
  an.end_figure("Inner");
  an.end_figure("Outer");
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 1)});
  ArenaPage p = finish();
  ASSERT_EQ(p.items.size(), 3u);
  EXPECT_NE(p.items[0].get_if<ArenaLine>(), nullptr);
  const ArenaFigure* outer = p.items[1].get_if<ArenaFigure>();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(arena.resolve(outer->name), "Outer");
  EXPECT_EQ(outer->bbox, (ArenaBox{10, 10, 100, 50}));
  // The figure's own matrix is applied first and the CTM after it: x becomes 2x + 5. The other
  // order would give 2(x + 5) and an offset of 10.
  EXPECT_EQ(outer->matrix, (ArenaMatrix{2, 0, 0, 2, 5, 0}));
  ASSERT_EQ(outer->items.size(), 1u);
  const ArenaFigure* inner = outer->items[0].get_if<ArenaFigure>();
  ASSERT_NE(inner, nullptr);
  // Identity combined with the CTM that is set at that moment. The outer figure's matrix is not
  // multiplied in, so a caller that wants it has to put it into the CTM before it begins the inner
  // figure.
  EXPECT_EQ(inner->matrix, (ArenaMatrix{1, 0, 0, 1, 5, 0}));
  ASSERT_EQ(inner->items.size(), 1u);
  EXPECT_NE(p.items[2].get_if<ArenaLine>(), nullptr);
}

// Calls out of balance must not lose the page or mix up its containers, since a damaged document
// can produce them.
TEST_F(AnalyzerTest, UnbalancedFiguresAndPagesAreSafe) {
  open_page();
  an.begin_figure("F", Rect{0, 0, 1, 1}, Matrix::identity());
  // The throw changes nothing: figure and page both stay open, so the page can still be ended once
  // the figure is closed.
  EXPECT_THROW(an.end_page_arena(), std::runtime_error);
  an.end_figure("F");
  an.end_figure("extra");  // nothing open: the page stays
  ArenaPage p = finish();
  EXPECT_EQ(p.items.size(), 1u);

  // Drawing with no page open is dropped; a figure begun then is discarded.
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 1)});
  an.begin_figure("Lost", Rect{0, 0, 1, 1}, Matrix::identity());
  an.end_figure("Lost");
  // The figure had no page to go to. It must not stay behind as an open container, or a later page
  // would find it there.
  EXPECT_FALSE(an.has_open_container());
  EXPECT_FALSE(an.end_page_arena().has_value());
}

// Past the page's item budget every item is dropped: paths, characters and
// figures opened late. A figure opened in time keeps what fitted.
TEST_F(AnalyzerTest, ItemsPastThePageBudgetAreDropped) {
  constexpr std::size_t kMax = PDFLayoutAnalyzer::kMaxItemsPerPage;
  const std::vector<PathOp> line{m(0, 0), l(1, 1)};
  const PlacedChar ch{ArenaBox{0, 0, 5, 10}, "x", "F1", 10, true, 5, ArenaMatrix{1, 0, 0, 1, 0, 0}};
  const CharStyle cs{kBlack, kBlack, "DeviceGray", "DeviceGray"};
  open_page();
  // Fills the page up to two slots short of the budget. The condition is written with i + 2 so
  // that no unsigned subtraction can wrap.
  for (std::size_t i = 0; i + 2 < kMax; ++i) an.paint_path(style(), true, false, false, line);
  an.begin_figure("Kept", Rect{0, 0, 1, 1}, Matrix::identity());
  // Opening Kept took one slot, so the first line takes the last one and the other two are
  // dropped.
  for (int i = 0; i < 3; ++i) an.paint_path(style(), true, false, false, line);
  EXPECT_EQ(an.item_count(), kMax);
  an.end_figure("Kept");
  // Figures that no longer fit still have to be tracked, so that their end_figure calls match them
  // and do not close something else.
  an.begin_figure("Late", Rect{0, 0, 1, 1}, Matrix::identity());
  an.begin_figure("Nested", Rect{0, 0, 1, 1}, Matrix::identity());
  an.end_figure("Nested");
  an.end_figure("Late");
  EXPECT_EQ(an.add_char(ch, cs), 5.0);  // the pen still moves
  an.paint_path(style(), true, false, false, std::vector{m(0, 0), l(1, 0), l(1, 1), l(0, 1), h()});
  EXPECT_EQ(an.item_count(), kMax);
  ArenaPage p = finish();
  // kMax - 2 lines plus Kept. The line inside the figure was counted against the budget but is not
  // an item of the page itself.
  ASSERT_EQ(p.items.size(), kMax - 1);
  // Index kMax - 3 is the last of the lines drawn before the figure.
  EXPECT_NE(p.items[kMax - 3].get_if<ArenaLine>(), nullptr);
  const ArenaFigure* fig = p.items.back().get_if<ArenaFigure>();
  ASSERT_NE(fig, nullptr);
  EXPECT_EQ(arena.resolve(fig->name), "Kept");
  EXPECT_EQ(fig->items.size(), 1u);

  // The next page starts with the whole budget.
  open_page();
  EXPECT_EQ(an.item_count(), 0u);
  an.add_char(ch, cs);
  an.paint_path(style(), true, false, false, line);
  EXPECT_EQ(finish().items.size(), 2u);
}

// Writes down what the analyzer passes to an image writer. It answers with an error each time, so
// a test that still finds the image on the page shows that a failed export does not remove it.
class RecordingSink : public ImageExportSink {
 public:
  Result<std::string> export_image(std::string_view name, const PDFStream&,
                                   std::pair<std::optional<int32_t>, std::optional<int32_t>> size,
                                   int32_t bits, const std::vector<std::string>& cs,
                                   const ImageColorSpace*) override {
    // The name comes as a view, so it is copied into a string that is still valid when the test
    // looks at it.
    calls.push_back({std::string(name), size, bits, cs});
    return PdfError::syntax_error("disk full");  // ignored by the device
  }
  struct Call {
    std::string name;
    std::pair<std::optional<int32_t>, std::optional<int32_t>> size;
    int32_t bits;
    std::vector<std::string> cs;
  };
  std::vector<Call> calls;
};

// The three bytes of data have no meaning; these tests look at the attributes.
PDFStream image_stream(PDFDict attrs) { return PDFStream(std::move(attrs), Bytes{1, 2, 3}); }

// An image is recorded as part of the figure around it. Without one there is no place for it, and
// it is neither stored nor exported.
TEST_F(AnalyzerTest, ImagesAreRecordedOnlyInsideFigures) {
  auto sink = std::make_shared<RecordingSink>();
  // The fixture's analyzer has no image sink, so these tests build their own on the same arena.
  PDFLayoutAnalyzer dev(std::nullopt, 1, arena.context(), sink);
  dev.begin_page(Rect{0, 0, 100, 100}, Matrix::identity());
  PDFDict attrs;
  attrs.emplace("W", PDFObject::make_int(10));
  attrs.emplace("H", PDFObject::make_int(5));
  dev.render_image("Im0", image_stream(attrs));  // outside any figure
  EXPECT_TRUE(sink->calls.empty());

  dev.set_ctm(Matrix{20, 0, 0, 10, 30, 40});
  dev.begin_figure("Im0", Rect{0, 0, 1, 1}, Matrix::identity());
  dev.render_image("Im0", image_stream(attrs));
  dev.end_figure("Im0");
  auto page = dev.end_page_arena();
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->items.size(), 1u);
  const ArenaFigure* fig = page->items[0].get_if<ArenaFigure>();
  ASSERT_NE(fig, nullptr);
  ASSERT_EQ(fig->items.size(), 1u);
  const ArenaImage* im = fig->items[0].get_if<ArenaImage>();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(arena.resolve(im->name), "Im0");
  // The unit square mapped by the CTM: (0, 0) goes to (30, 40) and (1, 1) to (20 + 30, 10 + 40) =
  // (50, 50).
  EXPECT_EQ(im->bbox, (ArenaBox{30, 40, 50, 50}));
  EXPECT_EQ(im->srcsize.first, 10);
  EXPECT_EQ(im->srcsize.second, 5);
  // The stream gives no bit depth, and 1 is the default. The sink receives the same value.
  EXPECT_EQ(im->bits, 1);
  EXPECT_FALSE(im->imagemask);
  EXPECT_TRUE(im->colorspace.empty());
  ASSERT_EQ(sink->calls.size(), 1u);
  EXPECT_EQ(sink->calls[0].name, "Im0");
  EXPECT_EQ(sink->calls[0].bits, 1);
}

// An attribute of the wrong type counts as absent: a real width gives no size, a real bit depth
// gives the default 1, and an integer ImageMask gives false. A height of 2^32 + 2 is cut to its
// low 32 bits, 2. Long and short attribute names are both understood.
TEST_F(AnalyzerTest, ImageAttributesAndColourSpaceNames) {
  auto sink = std::make_shared<RecordingSink>();
  PDFLayoutAnalyzer dev(std::nullopt, 1, arena.context(), sink);
  struct Case {
    const char* what;
    PDFDict attrs;
    std::pair<std::optional<int32_t>, std::optional<int32_t>> size;
    int32_t bits;
    bool mask;
    std::vector<std::string> cs;
  };
  auto dict = [](std::initializer_list<std::pair<const char*, PDFObject>> kv) {
    PDFDict d;
    for (auto& [k, v] : kv) d.emplace(k, v);
    return d;
  };
  // From an array the names alone are taken, in order. The table size and the string of Indexed
  // are skipped, and so is the reference in the ICCBased array, which leaves the one name
  // ICCBased.
  PDFArray indexed{PDFObject::make_name("Indexed"), PDFObject::make_name("DeviceRGB"),
                   PDFObject::make_int(255), PDFObject::make_string(std::string_view("lut"))};
  PDFArray icc{PDFObject::make_name("ICCBased"), PDFObject::make_ref(12, 0)};
  std::vector<Case> cases;
  cases.push_back({"full names", dict({{"Width", PDFObject::make_int(640)},
                                       {"Height", PDFObject::make_int((int64_t{1} << 32) + 2)},
                                       {"BitsPerComponent", PDFObject::make_int(8)},
                                       {"ColorSpace", PDFObject::make_array(indexed)}}),
                   {640, 2}, 8, false, {"Indexed", "DeviceRGB"}});
  cases.push_back({"short names", dict({{"W", PDFObject::make_real(3.0)},
                                        {"IM", PDFObject::make_bool(true)},
                                        {"BPC", PDFObject::make_real(8.0)},
                                        {"CS", PDFObject::make_name("G")}}),
                   {std::nullopt, std::nullopt}, 1, true, {"G"}});
  cases.push_back({"icc", dict({{"ColorSpace", PDFObject::make_array(icc)},
                                {"ImageMask", PDFObject::make_int(1)}}),
                   {std::nullopt, std::nullopt}, 1, false, {"ICCBased"}});
  cases.push_back({"odd colour space", dict({{"ColorSpace", PDFObject::make_int(3)}}),
                   {std::nullopt, std::nullopt}, 1, false, {}});
  for (const Case& cs : cases) {
    // The sink is shared by the cases, so it is emptied for calls[0] to belong to the current one.
    sink->calls.clear();
    dev.begin_page(Rect{0, 0, 10, 10}, Matrix::identity());
    dev.begin_figure("X", Rect{0, 0, 1, 1}, Matrix::identity());
    dev.render_image("X", image_stream(cs.attrs));
    dev.end_figure("X");
    auto page = dev.end_page_arena();
    const ArenaImage* im = page->items[0].get_if<ArenaFigure>()->items[0].get_if<ArenaImage>();
    EXPECT_EQ(im->srcsize, cs.size) << cs.what;
    EXPECT_EQ(im->bits, cs.bits) << cs.what;
    EXPECT_EQ(im->imagemask, cs.mask) << cs.what;
    std::vector<std::string> names;
    for (StringKey k : im->colorspace) names.emplace_back(arena.resolve(k));
    EXPECT_EQ(names, cs.cs) << cs.what;
    // The sink has to see the same size and names as the stored image, so both are compared with
    // the one expectation.
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].cs, cs.cs) << cs.what;
    EXPECT_EQ(sink->calls[0].size, cs.size) << cs.what;
  }
}

// The characters and figures of a list in drawing order ("a F[b G[c ] d ] e ").
// Figures from the text road keep their characters in text_chars, with marks
// for their figures; `others` counts every other item, at any depth.
std::string drawn_shape(const ArenaItemList& items, const ArenaTextCharList& chars,
                        const PageArena& arena, std::size_t& others) {
  // A full collection keeps characters among the items and leaves chars empty, so the last loop
  // does all the work. On the text road Form holds Inner in items and b, mark, c in its character
  // list; merging the two gives b Inner[...] c again.
  std::string out;
  std::size_t next = 0;
  // Returns whether the item was a figure.
  auto add = [&](const ArenaItem& item) {
    if (const auto* c = item.get_if<ArenaChar>()) {
      out += std::string(arena.resolve(c->text)) + " ";
    } else if (const auto* f = item.get_if<ArenaFigure>()) {
      out += std::string(arena.resolve(f->name)) + "[" +
             drawn_shape(f->items, f->text_chars, arena, others) + "] ";
      return true;
    } else {
      ++others;
    }
    return false;
  };
  for (const ArenaTextChar& c : chars) {
    if (!c.figure_mark) {
      out += std::string(arena.resolve(c.text)) + " ";
      continue;
    }
    // A mark stands for exactly one figure. The loop passes over other items, which add counts,
    // and stops after the first figure, for which add returns true. The test against items.size()
    // comes first, so a mark without a figure ends the loop.
    while (next < items.size() && !add(items[next++])) {
    }
  }
  while (next < items.size()) add(items[next++]);
  return out;
}

// Collecting for the text road builds no paths or images but spends the same
// budget, so the same characters and figures survive, in the same places,
// whether the budget runs out or not, also inside nested figures. The
// characters outside figures go to the analysis store, in drawing order, and
// the page's text is the same.
TEST(AnalyzerTextOnlyTest, SameCharactersAndFiguresWithoutPathsOrImages) {
  constexpr std::size_t kMax = PDFLayoutAnalyzer::kMaxItemsPerPage;
  const CharStyle cs{kBlack, kBlack, "DeviceGray", "DeviceGray"};
  double x = 0;
  auto ch = [&x](const char* t) {
    // Moves on by 10 for a box 5 wide, so no two characters of a page overlap and the layout
    // analysis can tell their order.
    x += 10;
    return PlacedChar{ArenaBox{x, 0, x + 5, 10}, t, "F1", 10, true, 5, ArenaMatrix{1, 0, 0, 1, x, 0}};
  };
  PDFDict image_attrs;
  image_attrs.emplace("W", PDFObject::make_int(2));
  const std::vector<PathOp> line{m(0, 0), l(1, 1)};
  // Three subpaths, one of them a lone move that makes no item.
  const std::vector<PathOp> multi{m(0, 0), l(1, 0), m(5, 5), m(2, 2), l(3, 3), h(), m(7, 7), l(8, 8)};
  // Plays one fixed page into either kind of analyzer. x goes back to 0, so both get characters at
  // identical positions. Since nothing here depends on the mode, a difference in the results comes
  // from the analyzer.
  auto draw = [&](PDFLayoutAnalyzer& an, std::size_t filler) {
    x = 0;
    an.begin_page(Rect{0, 0, 100, 100}, Matrix::identity());
    an.add_char(ch("a"), cs);
    an.paint_path(style(), true, false, false, multi);
    an.begin_figure("Im0", Rect{0, 0, 1, 1}, Matrix::identity());
    an.render_image("Im0", image_stream(image_attrs));
    an.end_figure("Im0");
    for (std::size_t i = 0; i < filler; ++i) an.paint_path(style(), true, false, false, line);
    an.begin_figure("Form", Rect{0, 0, 1, 1}, Matrix::identity());
    an.add_char(ch("b"), cs);
    an.paint_path(style(), false, true, false, std::vector{m(0, 0), l(1, 0), l(1, 1), l(0, 1), h()});
    an.begin_figure("Inner", Rect{0, 0, 1, 1}, Matrix::identity());
    an.add_char(ch("x"), cs);
    an.add_char(ch("y"), cs);
    an.end_figure("Inner");
    an.add_char(ch("c"), cs);
    an.end_figure("Form");
    an.add_char(ch("d"), cs);
    // Read while the page is still open; the count belongs to the current page.
    const std::size_t count = an.item_count();
    auto page = an.end_page_arena();
    EXPECT_TRUE(page.has_value());
    return std::make_pair(count, std::move(*page));
  };
  auto chars_of = [](const LayoutArena& layout) {
    std::string out;
    for (std::size_t i = 0; i < layout.char_count(); ++i) out += std::string(layout.char_text(i)) + " ";
    return out;
  };
  struct Case {
    const char* what;
    std::size_t filler;
    std::string full;   // the full collection's page
    std::string top;    // the text road's store
    std::string figures;  // the text road's page
  };
  // Six slots are used before the filler: a, three lines from multi, whose lone m(5, 5) costs
  // nothing, Im0 and its image. With kMax - 11 fillers five slots remain, which go to Form, b, the
  // rectangle, Inner and x, so y, c and d are dropped. With kMax - 6 the filler uses up the budget
  // and Form no longer opens.
  const std::vector<Case> cases{
      {"room for all", 0, "a Im0[] Form[b Inner[x y ] c ] d ", "a d ",
       "Im0[] Form[b Inner[x y ] c ] "},
      {"the inner figure's last character is over", kMax - 11, "a Im0[] Form[b Inner[x ] ] ",
       "a ", "Im0[] Form[b Inner[x ] ] "},
      {"the inner figure takes the last slot", kMax - 10, "a Im0[] Form[b Inner[] ] ", "a ",
       "Im0[] Form[b Inner[] ] "},
      {"the inner figure opens too late", kMax - 9, "a Im0[] Form[b ] ", "a ", "Im0[] Form[b ] "},
      {"the figure takes the last slot", kMax - 7, "a Im0[] Form[] ", "a ", "Im0[] Form[] "},
      {"the figure opens too late", kMax - 6, "a Im0[] ", "a ", "Im0[] "},
  };
  const LAParams laparams;
  for (const Case& c : cases) {
    PageArena full_arena, text_arena;
    LayoutArena chars;
    PDFLayoutAnalyzer full(std::nullopt, 1, full_arena.context());
    PDFLayoutAnalyzer text(std::nullopt, 1, text_arena.context());
    // Must come before begin_page. From then on characters outside figures go to this store, which
    // the test keeps alive until the text has been written.
    text.collect_text_only(chars);
    auto [full_count, full_page] = draw(full, c.filler);
    auto [text_count, text_page] = draw(text, c.filler);
    // Equal counts show that paths and images cost their slots on the text road although nothing
    // is built for them.
    EXPECT_EQ(text_count, full_count) << c.what;
    std::size_t full_others = 0, text_others = 0;
    EXPECT_EQ(drawn_shape(full_page.items, full_page.text_chars, full_arena, full_others), c.full)
        << c.what;
    EXPECT_EQ(drawn_shape(text_page.items, text_page.text_chars, text_arena, text_others),
              c.figures)
        << c.what;
    EXPECT_EQ(chars_of(chars), c.top) << c.what;
    // Makes sure the full page did hold paths, so that the zero for the text road means something.
    EXPECT_GT(full_others, 0u) << c.what;
    EXPECT_EQ(text_others, 0u) << c.what;
    std::string full_text, text_text;
    write_arena_page_text(full_page, full_arena, laparams, full_text);
    // Needs the store as well as the page, because the characters outside figures are not in the
    // page.
    write_text_only_page_text(text_page, text_arena, laparams, chars, text_text);
    EXPECT_EQ(text_text, full_text) << c.what;
  }

  // A new page empties the store; with an image writer the image is still
  // built and exported.
  auto sink = std::make_shared<RecordingSink>();
  PageArena arena;
  LayoutArena chars;
  PDFLayoutAnalyzer an(std::nullopt, 1, arena.context(), sink);
  an.collect_text_only(chars);
  draw(an, 0);
  auto [count, page] = draw(an, 0);
  // Two pages were drawn, but each character appears once: the store holds the latest page.
  EXPECT_EQ(chars_of(chars), "a d ");
  EXPECT_EQ(sink->calls.size(), 2u);
  std::size_t others = 0;
  EXPECT_EQ(drawn_shape(page.items, page.text_chars, arena, others),
            "Im0[] Form[b Inner[x y ] c ] ");
  // The one other item is the image inside Im0. Paths are left out even when an image sink is
  // present.
  EXPECT_EQ(others, 1u);
}

// The text road counts a path's items from its segments: as many as
// painting the converted path spends, up to the page's budget.
TEST(AnalyzerTextOnlyTest, PathItemsCountedFromSegmentsAsPaintingSpends) {
  constexpr std::size_t kMax = PDFLayoutAnalyzer::kMaxItemsPerPage;
  const PathSegment M = PathSegment::move_to(1, 2), L = PathSegment::line_to(3, 4),
                    C = PathSegment::curve_to(1, 2, 3, 4, 5, 6), H = PathSegment::close_path();
  // The paths cover the cases in which counting could go astray: no move at the start, several
  // moves in a row, a lone move at the end, and closes with nothing drawn.
  const std::vector<std::vector<PathSegment>> paths{
      {},         {M},          {L},          {H, M, L},       {M, L},       {M, M},
      {M, M, L},  {M, L, M},    {M, L, M, L}, {M, H, M, C, H}, {M, L, M, M}, {M, C, C, M, L, H, M},
      {L, M, L},  {M, H, H, M}};
  // An empty page, one slot left, and none left. With one slot left, the path M L M L, worth two
  // lines, may raise the count by one at most, whichever way it is counted.
  for (const std::size_t filler : {std::size_t{0}, kMax - 1, kMax}) {
    // One path of `filler` subpaths takes that many items first.
    std::vector<PathOp> filler_ops;
    // Each m l pair is a piece of its own and makes one line, so a single call spends exactly
    // filler slots.
    for (std::size_t i = 0; i < filler; ++i) {
      filler_ops.push_back(m(0, 0));
      filler_ops.push_back(l(1, 1));
    }
    for (const auto& path : paths) {
      std::size_t counts[2] = {};
      for (int by_segments = 0; by_segments < 2; ++by_segments) {
        // A new analyzer for each way of counting, so that both start from the same count.
        PageArena arena;
        LayoutArena chars;
        PDFLayoutAnalyzer an(std::nullopt, 1, arena.context());
        an.collect_text_only(chars);
        an.begin_page(Rect{0, 0, 100, 100}, Matrix::identity());
        if (filler != 0) an.paint_path(style(), true, false, false, filler_ops);
        // Without this exact starting point the comparison would say nothing about the limit.
        ASSERT_EQ(an.item_count(), filler);
        // The state in which a caller may use count_path_items in place of painting: text-only
        // collection without an image sink.
        ASSERT_TRUE(an.counts_paths_only());
        if (by_segments) {
          an.count_path_items(path);
        } else {
          an.paint_path(style(), true, false, false, path_segments_to_path_ops(path));
        }
        counts[by_segments] = an.item_count();
      }
      // counts[0] comes from painting the converted path and serves as the reference for the count
      // from raw segments.
      EXPECT_EQ(counts[1], counts[0]) << "filler " << filler << ", " << path.size() << " segments";
    }
  }
}

// Odd orders of device calls (pages begun inside figures, figures without
// a page) give the text road the same page text as a full collection.
TEST(AnalyzerTextOnlyTest, UnbalancedCallsGiveTheSameText) {
  // P begin page, E end page, F begin figure, f end figure, L a path,
  // a letter a character.
  const std::vector<std::string> scripts{
      "P a L F b f c E",        "P a F b P c f d E",   "F a P b f c E",
      "P F a P b E",            "P F a f F b P c f f d E", "L F a f P b E",
      "P a F b F c f f E P d E", "P F P a f b E",           "P a f E E",
      "F F P a f b f c E",       "P a F b P c E f d E",     "P F a P F b P c f f f d E",
      "P a F b F c f d F e F g f f h f i E", "F a F b f c E P d F e P f f g f h E",
      "P F a F b P c f d f e E", "F a F b f c F d f E",
  };
  const CharStyle cs{kBlack, kBlack, "DeviceGray", "DeviceGray"};
  const std::vector<PathOp> line{m(0, 0), l(1, 1)};
  LAParams laparams;
  for (const std::string& script : scripts) {
    // One entry for each E of the script, for the full collection at 0 and the text road at 1.
    // Text, an empty optional and a marker string keep the three outcomes apart, so both roads
    // have to agree on the kind of outcome too.
    std::vector<std::optional<std::string>> texts[2];
    for (int text_only = 0; text_only < 2; ++text_only) {
      PageArena arena;
      LayoutArena chars;
      PDFLayoutAnalyzer an(std::nullopt, 1, arena.context());
      if (text_only) an.collect_text_only(chars);
      // Starts at 0 for both roads, so the same script puts its characters at the same places.
      double x = 0;
      for (char op : script) {
        if (op == 'P') {
          an.begin_page(Rect{0, 0, 100, 100}, Matrix::identity());
        } else if (op == 'E') {
          std::optional<ArenaPage> page;
          try {
            page = an.end_page_arena();
          } catch (const std::runtime_error&) {
            // The page and its figures stay open after the throw, so the script goes on from
            // there. In P F a P b E, the E finds F still open.
            texts[text_only].push_back("<open figure>");
            continue;
          }
          if (!page) {
            texts[text_only].push_back(std::nullopt);
            continue;
          }
          std::string out;
          if (text_only) {
            // Written at once, since a later begin_page in the same script empties the store.
            write_text_only_page_text(*page, arena, laparams, chars, out);
          } else {
            write_arena_page_text(*page, arena, laparams, out);
          }
          texts[text_only].push_back(out);
        } else if (op == 'F') {
          an.begin_figure("Fm", Rect{0, 0, 1, 1}, Matrix::identity());
        } else if (op == 'f') {
          an.end_figure("Fm");
        } else if (op == 'L') {
          an.paint_path(style(), true, false, false, line);
        } else if (op != ' ') {
          // Letters without a command of their own become characters, placed left to right. Spaces
          // in a script merely separate the steps.
          const std::string t(1, op);
          x += 10;
          an.add_char(PlacedChar{ArenaBox{x, 0, x + 5, 10}, t, "F1", 10, true, 5,
                                 ArenaMatrix{1, 0, 0, 1, x, 0}},
                      cs);
        }
      }
    }
    EXPECT_EQ(texts[1], texts[0]) << script;
  }
}

// One operator for each segment, with the coordinates in their order and no merging or closing.
// The counting test above relies on this conversion for its reference.
TEST(PathOpsTest, SegmentsConvertInOrder) {
  std::vector<PathSegment> segs{PathSegment::move_to(10, 10), PathSegment::line_to(20, 10),
                                PathSegment::curve_to(1, 2, 3, 4, 5, 6),
                                PathSegment::close_path()};
  std::vector<PathOp> ops = path_segments_to_path_ops(segs);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0], PathOp::make('m', {10, 10}));
  EXPECT_EQ(ops[1], PathOp::make('l', {20, 10}));
  EXPECT_EQ(ops[2], PathOp::make('c', {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ops[3], PathOp::make('h', {}));
  // A close has no coordinates, so args() is an empty range rather than a repeat of the starting
  // point.
  EXPECT_TRUE(ops[3].args().empty());
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// Random paths, figures, tags and text with odd numbers (NaN, infinities,
// huge values) never crash the device and always end in a page.
TEST(AnalyzerRobustnessTest, RandomDrawingCallsAreAbsorbed) {
  // A fixed seed makes the generator yield the same sequence on each run, so a failing round comes
  // back in the same build. Another compiler may draw the numbers in another order, since the
  // order in which function arguments are evaluated is left open.
  std::mt19937_64 rng(20261216);
  const double specials[] = {0.0, -0.0, 1e308, -1e308, std::nan(""), INFINITY, -INFINITY, 1e-320};
  // About one number in eight is a special value. The rest lie between -1000 / 7 and 1000 / 7, so
  // ordinary geometry and odd values meet in the same path.
  auto number = [&]() {
    if (rng() % 8 == 0) return specials[rng() % 8];
    // The cast to a signed type comes before the subtraction; in unsigned arithmetic results below
    // 1000 would wrap to huge values.
    return static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000) / 7.0;
  };
  const char letters[] = {'m', 'l', 'c', 'h'};
  for (int round = 0; round < 300; ++round) {
    PageArena arena;
    PDFLayoutAnalyzer an(std::nullopt, round, arena.context());
    an.begin_page(Rect{number(), number(), number(), number()}, Matrix::identity());
    // Mirrors the analyzer's open figures, so that the test can end the ones that are left. At
    // most five are nested.
    int open_figures = 0;
    for (int step = 0; step < 40; ++step) {
      switch (rng() % 6) {
        case 0: {
          // Up to eight operators in random order, so paths that are empty, lack an m at the start
          // or close twice turn up as well.
          std::vector<PathOp> ops;
          const int n = static_cast<int>(rng() % 9);
          for (int i = 0; i < n; ++i) {
            char op = letters[rng() % 4];
            if (op == 'h') ops.push_back(PathOp::make('h', {}));
            else if (op == 'c') ops.push_back(PathOp::make('c', {number(), number(), number(), number(), number(), number()}));
            else ops.push_back(PathOp::make(op, {number(), number()}));
          }
          an.paint_path(PathStyle{number(), kRed, kBlack, nullptr}, rng() % 2, rng() % 2, rng() % 2, ops);
          break;
        }
        case 1:
          // Later paths, figures and characters are placed with this matrix, so NaN and infinities
          // reach the coordinate arithmetic even from ordinary points.
          an.set_ctm(Matrix{number(), number(), number(), number(), number(), number()});
          break;
        case 2:
          if (open_figures < 5) {
            an.begin_figure("F", Rect{number(), number(), number(), number()},
                            Matrix{number(), number(), number(), number(), number(), number()});
            ++open_figures;
          }
          break;
        case 3:
          if (open_figures > 0) {
            an.end_figure("F");
            --open_figures;
          }
          break;
        case 4:
          if (rng() % 2) {
            PDFStackDict props;
            // The full 64-bit range is passed, so MCID values beyond 32 bits occur in most rounds
            // that open a section.
            props.emplace("MCID", PDFStackValue::make_int(static_cast<int64_t>(rng())));
            an.begin_tag(PSLiteral(std::string_view("T")), &props);
          } else {
            // May come with no section open, which the analyzer has to ignore.
            an.end_tag();
          }
          break;
        case 5: {
          PlacedChar ch;
          ch.bbox = {number(), number(), number(), number()};
          ch.text = "x";
          ch.fontname = "F";
          // Kept in a named vector so that the colour still exists while add_char reads the style
          // built from it.
          const std::vector<double> c{number()};
          an.add_char(ch, CharStyle{c, c, "DeviceGray", ""});
          break;
        }
      }
    }
    while (open_figures-- > 0) an.end_figure("F");
    // The figures had to be closed first: with one still open this call throws instead of giving a
    // page.
    std::optional<ArenaPage> page = an.end_page_arena();
    ASSERT_TRUE(page.has_value());
    // round was passed as the start number, and this is the analyzer's first page.
    EXPECT_EQ(page->pageid, round);
  }
}

}  // namespace
}  // namespace vostrel
