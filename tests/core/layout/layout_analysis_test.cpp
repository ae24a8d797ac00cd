/*
 * Runs page layout analysis on small made-up pages and checks the resulting lines, boxes, groups
 * and reading order. Helper functions place glyphs in a vector of items, page_of moves them onto a
 * page, and analyze rewrites that page's item list in place; further helpers read back text,
 * indices and character counts. Without a boxes_flow value the boxes follow a fixed sort key and
 * stay unnumbered; with one they are numbered through a group tree. Some tests skip the page and
 * call the line and box grouping on an arena, where lines must be formed before boxes. Two of the
 * tests compare fast searches with plain ones on seeded random input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "layout/analysis/grouping.h"
#include "layout/analysis/rect_soa.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"

namespace vostrel {
namespace {

// The last builder argument is the box height, so it follows the geometry and turns zero or
// negative when a test passes a flat or inverted box.
LTChar glyph(double x0, double y0, double x1, double y1, std::string text = "x") {
  return LTChar::builder({x0, y0, x1, y1}, text, "F1", y1 - y0).build();
}

// Characters of `text` side by side from (x, y), each w wide and h high.
void put_text(std::vector<LTItem>& items, double x, double y, const std::string& text,
              double w = 6, double h = 10) {
  // Each glyph starts where the one before it ends, so there is no gap to be read as a word space;
  // spaces in the result come from `text` itself.
  for (size_t i = 0; i < text.size(); ++i) {
    const double cx = x + static_cast<double>(i) * w;
    items.emplace_back(glyph(cx, y, cx + w, y + h, std::string(1, text[i])));
  }
}

// Characters of `text` top to bottom from (x, ytop), each w wide and h high.
void put_column(std::vector<LTItem>& items, double x, double ytop, const std::string& text,
                double w = 10, double h = 10, double gap = 0.5) {
  // Tops step down by h + gap: with the defaults and ytop 500 they are 500, 489.5 and 479. The
  // default gap of 0.5 stays below the word margin of 0.1 x 10 = 1, so no space is inserted.
  for (size_t i = 0; i < text.size(); ++i) {
    const double y1 = ytop - static_cast<double>(i) * (h + gap);
    items.emplace_back(glyph(x, y1 - h, x + w, y1, std::string(1, text[i])));
  }
}

// Takes the items by value and moves each one onto the page, keeping their order, which is the
// stream order the tests rely on.
LTPage page_of(std::vector<LTItem> items) {
  LTPage p = LTPage::create(1, {0, 0, 612, 792}, 0);
  for (auto& i : items) p.add(std::move(i));
  return p;
}

// Margins not set here keep their defaults, and the worked numbers in the tests depend on them:
// char_margin 2.0, line_margin 0.5 and word_margin 0.1.
LAParams params(std::optional<double> flow, bool vertical = false) {
  LAParams p;
  p.boxes_flow = flow;
  p.detect_vertical = vertical;
  return p;
}

// Reads only the top-level text boxes in page order. Lines set aside as empty, figures and shapes
// are skipped, so a missing text can also mean that its line never entered a box.
std::vector<std::string> box_texts(const LTPage& p) {
  std::vector<std::string> out;
  for (const auto& item : p.container.items) {
    if (const auto* b = std::get_if<TextBoxType>(&item)) out.push_back(get_text(*b));
  }
  return out;
}

std::vector<int32_t> box_indices(const LTPage& p) {
  std::vector<int32_t> out;
  for (const auto& item : p.container.items) {
    if (const auto* b = std::get_if<TextBoxType>(&item)) out.push_back(index_of(*b));
  }
  return out;
}

// Counts real characters only: spaces and line ends added by the analysis are held as another
// element type, and each comparison adds 0 or 1.
size_t count_chars(std::span<const TextLineElement> elems) {
  size_t n = 0;
  for (const auto& e : elems) n += std::holds_alternative<Owned<LTChar>>(e);
  return n;
}

// Characters placed in lines, over the boxes and the set-aside lines.
size_t chars_in_lines(const LTPage& p) {
  size_t n = 0;
  for (const auto& item : p.container.items) {
    if (const auto* b = std::get_if<TextBoxType>(&item)) {
      std::visit([&n](const auto& box) {
        for (const auto& l : box.lines) n += count_chars(l.elements);
      }, *b);
    } else if (const auto* l = std::get_if<TextLineType>(&item)) {
      n += count_chars(elements_of(*l));
    }
  }
  return n;
}

TEST(LayoutAnalysisTest, NoCharactersKeepsItemsAndGroups) {
  std::vector<LTItem> items;
  items.emplace_back(LTRect::create(1, {0, 0, 10, 10}, true, false, false, std::nullopt, std::nullopt));
  items.emplace_back(LTAnno::create(" "));
  LTPage p = page_of(std::move(items));
  // Groups are set to present but empty, so the comparison would also notice an analysis that
  // cleared them or replaced them with nullopt.
  p.container.groups = std::vector<LTTextGroup>{};
  const LTPage before = p;
  p.analyze(params(0.5));
  EXPECT_EQ(p, before);
}

TEST(LayoutAnalysisTest, SingleCharacterIsOneLineInOneBox) {
  std::vector<LTItem> items;
  put_text(items, 10, 10, "a");
  LTPage p = page_of(std::move(items));
  p.analyze(params(std::nullopt));
  ASSERT_EQ(p.container.items.size(), 1u);
  const auto& box = std::get<LTTextBoxHorizontal>(std::get<TextBoxType>(p.container.items[0]));
  ASSERT_EQ(box.lines.size(), 1u);
  // Two elements for one character: the glyph and the line end added after it, which is the "\n"
  // in the text.
  EXPECT_EQ(box.lines[0].elements.size(), 2u);
  EXPECT_EQ(box.get_text(), "a\n");
  EXPECT_EQ(box.bbox(), (Box4{10, 10, 16, 20}));
  EXPECT_EQ(box.lines[0].x1_tracker, 16);
}

// The glyphs are 10 wide. At 11 the gap is 1, equal to 0.1 x 10, and no space appears; at 12 the
// gap of 2 exceeds it. At 30 the gap of 20 reaches char_margin 2.0 x 10, so the second glyph
// starts its own line.
TEST(LayoutAnalysisTest, WordSpaceFromGapAndOwnSize) {
  struct Case {
    double second_x0;
    const char* text;
  } cases[] = {{11, "ab\n"}, {12, "a b\n"}, {30, "a\nb\n"}};
  for (const auto& c : cases) {
    std::vector<LTItem> items;
    items.emplace_back(glyph(0, 0, 10, 10, "a"));
    items.emplace_back(glyph(c.second_x0, 0, c.second_x0 + 10, 10, "b"));
    LTPage p = page_of(std::move(items));
    p.analyze(params(std::nullopt));
    std::string all;
    for (const auto& t : box_texts(p)) all += t;
    EXPECT_EQ(all, c.text) << c.second_x0;
  }
}

TEST(LayoutAnalysisTest, VerticalTextNeedsDetectVertical) {
  for (bool detect : {false, true}) {
    std::vector<LTItem> items;
    put_column(items, 100, 500, "abc");
    LTPage p = page_of(std::move(items));
    p.analyze(params(std::nullopt, detect));
    ASSERT_EQ(p.container.items.size(), 1u);
    const auto& box = std::get<TextBoxType>(p.container.items[0]);
    // Without detection the three glyphs become three one-character lines, yet still one box,
    // since the 0.5 between them is well inside the line margin of 5.
    EXPECT_EQ(is_vertical(box), detect);
    EXPECT_EQ(get_text(box), detect ? "abc\n" : "a\nb\nc\n");
  }
  // Gaps count downwards in a vertical line: 2 apart is more than 0.1 x 10.
  std::vector<LTItem> spaced;
  put_column(spaced, 100, 500, "abc", 10, 10, 2);
  LTPage sp = page_of(std::move(spaced));
  sp.analyze(params(std::nullopt, true));
  EXPECT_EQ(box_texts(sp), (std::vector<std::string>{"a b c\n"}));

  // A pair aligned both ways does not open a line: two one-character lines.
  std::vector<LTItem> items;
  items.emplace_back(glyph(0, 0, 10, 10, "a"));
  items.emplace_back(glyph(1, 0, 11, 10, "b"));
  // Calls the line grouping directly so that the lines can be counted before boxes merge them.
  LayoutArena arena;
  for (auto& i : items) arena.push_char(std::get<LTChar>(std::move(i)));
  auto lines = grouping::group_objects_arena(params(std::nullopt, true), arena);
  EXPECT_EQ(lines.size(), 2u);
}

TEST(LayoutAnalysisTest, EmptyLinesGoLastAfterOtherItems) {
  std::vector<LTItem> items;
  put_text(items, 0, 700, "   ");                        // spaces only
  items.emplace_back(glyph(0, 600, 0, 610, "z"));        // zero width, alone
  items.emplace_back(LTRect::create(1, {0, 0, 5, 5}, true, false, false, std::nullopt, std::nullopt));
  put_text(items, 0, 500, "ok");
  LTPage p = page_of(std::move(items));
  p.analyze(params(0.5));
  const auto& it = p.container.items;
  // The stream order was spaces, z, rectangle, ok. Afterwards the box leads, the rectangle
  // follows, and the two set-aside lines close the list in their stream order, each still with its
  // line end.
  ASSERT_EQ(it.size(), 4u);
  EXPECT_EQ(get_text(std::get<TextBoxType>(it[0])), "ok\n");
  EXPECT_TRUE(std::holds_alternative<LTRect>(it[1]));
  EXPECT_EQ(get_text(std::get<TextLineType>(it[2])), "   \n");
  EXPECT_EQ(get_text(std::get<TextLineType>(it[3])), "z\n");
}

TEST(LayoutAnalysisTest, AllCharactersEmptyGivesPresentEmptyGroups) {
  std::vector<LTItem> items;
  put_text(items, 0, 700, "  ");
  LTPage p = page_of(std::move(items));
  p.analyze(params(0.5));
  // A flow value was given, so the groups are present even with nothing to group; an absent value
  // is what the fixed order leaves.
  ASSERT_TRUE(p.container.groups.has_value());
  EXPECT_TRUE(p.container.groups->empty());
  ASSERT_EQ(p.container.items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TextLineType>(p.container.items[0]));
}

TEST(LayoutAnalysisTest, LineNeighboursNeedStrictOverlapOfTheMargin) {
  // Lines 10 high: d = 5. A gap of exactly 5 keeps them apart.
  for (double gap : {5.0, 4.9}) {
    std::vector<LTItem> items;
    put_text(items, 0, 100, "aa");
    // The lower line covers 100 to 110 and its search reaches 115. With a gap of 5 the upper line
    // starts at 115 and only touches it; with 4.9 it starts at 114.9 and overlaps.
    put_text(items, 0, 100 + 10 + gap, "bb");
    LTPage p = page_of(std::move(items));
    p.analyze(params(std::nullopt));
    EXPECT_EQ(box_texts(p).size(), gap == 5.0 ? 2u : 1u) << gap;
  }
}

TEST(LayoutAnalysisTest, BoxMembershipIsTransitiveAndLinesReadTopDown) {
  // A aligns with B (left edges), B with C (right edges), A not with C.
  // The stream gives the bottom line first.
  std::vector<LTItem> items;
  put_text(items, 0, 0, "AAAAAAAAAAAAAAAAAAAA", 5);   // 0..100
  put_text(items, 0, 12, "BBBBBBBBBB", 5);             // 0..50
  put_text(items, 30, 24, "CCCC", 5);                  // 30..50
  LTPage p = page_of(std::move(items));
  p.analyze(params(std::nullopt));
  // A's search ends at 15, which reaches B at 12 but not C at 24, so A and C share a box only
  // through B. The text then comes out top line first although the stream ran upwards.
  ASSERT_EQ(box_texts(p).size(), 1u);
  EXPECT_EQ(box_texts(p)[0], "CCCC\nBBBBBBBBBB\nAAAAAAAAAAAAAAAAAAAA\n");
}

TEST(LayoutAnalysisTest, OnlyAlignedNeighboursBringTheirBox) {
  // B lies within A's margin but matches none of its edges or centre: A's
  // box must not be pulled into B's.
  std::vector<LTItem> items;
  put_text(items, 0, 0, "AAAAAAAAAA", 10);   // 0..100
  // The left edges differ by 60, the right edges by 10 and the centres by 25, all more than d = 5,
  // while the vertical gap of 2 is well within the margin.
  put_text(items, 60, 12, "BBB", 10);        // 60..90
  LTPage p = page_of(std::move(items));
  p.analyze(params(std::nullopt));
  EXPECT_EQ(box_texts(p), (std::vector<std::string>{"BBB\n", "AAAAAAAAAA\n"}));
}

TEST(LayoutAnalysisTest, HorizontalAndVerticalLinesNeverShareABox) {
  std::vector<LTItem> items;
  put_text(items, 0, 0, "abc", 10);
  // The column spans 33 to 43 across, and its margin of half its width reaches left to 28, inside
  // the word's 0 to 30. The search therefore does find the horizontal line, and the two must still
  // stay apart.
  put_column(items, 33, 38, "defg");
  LTPage p = page_of(std::move(items));
  p.analyze(params(std::nullopt, true));
  auto texts = box_texts(p);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "defg\n");  // vertical boxes first
  EXPECT_EQ(texts[1], "abc\n");
  EXPECT_EQ(chars_in_lines(p), 7u);
}

TEST(LayoutAnalysisTest, FixedOrderKey) {
  std::vector<LTItem> items;
  put_text(items, 200, 100.0002, "ab");   // same 0.001 step as the next: x0 decides
  put_text(items, 50, 100.0007, "cd");
  put_text(items, 300, 400, "top");
  put_column(items, 10, 60, "vw", 10, 10);    // vertical box at the bottom left
  put_column(items, 500, 60, "yz", 10, 10);   // vertical box further right
  LTPage p = page_of(std::move(items));
  p.analyze(params(std::nullopt, true));
  // Vertical boxes precede horizontal ones and run right to left, so yz at x 500 comes before vw
  // at x 10. Among the horizontal ones the highest, top, comes first.
  EXPECT_EQ(box_texts(p), (std::vector<std::string>{"yz\n", "vw\n", "top\n", "cd\n", "ab\n"}));
  for (int32_t i : box_indices(p)) EXPECT_EQ(i, -1);
  EXPECT_FALSE(p.container.groups.has_value());
}

// The expected orders agree with sorting by (1 - flow) * x0 - (1 + flow) * (y0 + y1), smallest
// first. For B at {100, 20} and flow 0.5, A gets -1.5 * 10 = -15 and B gets 50 - 1.5 * 50 = -25,
// so B leads; at flow 0 the keys are -10 and 50, and A leads.
TEST(LayoutAnalysisTest, GroupKeyWeightsPositionByBoxesFlow) {
  struct Case {
    Box4 b;  // second word's place: x0, y0 (the first word sits at 0, 0)
    double flow;
    const char* order;
  } cases[] = {
      {{100, 20}, -1, "AB"}, {{100, 20}, 0, "AB"}, {{100, 20}, 0.5, "BA"}, {{100, 20}, 1, "BA"},
      {{30, 20}, -1, "AB"},  {{30, 20}, 0, "BA"},
      {{100, 10.5}, 0.5, "AB"}, {{100, 10.5}, 1, "BA"},
  };
  for (const auto& c : cases) {
    std::vector<LTItem> items;
    put_text(items, 0, 0, "A");
    put_text(items, c.b[0], c.b[1], "B");
    LTPage p = page_of(std::move(items));
    p.analyze(params(c.flow));
    std::string got;
    // Only the first letter is kept, which drops each box's line end.
    for (const auto& t : box_texts(p)) got += t.substr(0, 1);
    EXPECT_EQ(got, c.order) << "flow " << c.flow << " at " << c.b[0] << "," << c.b[1];
    EXPECT_EQ(box_indices(p), (std::vector<int32_t>{0, 1}));
  }
}

TEST(LayoutAnalysisTest, VerticalGroupsReadRightToLeftOrTopDown) {
  // V1 left and tall (top at 100), V2 right and lower (top at 50).
  for (double flow : {-1.0, 1.0}) {
    std::vector<LTItem> items;
    put_column(items, 0, 100, "PQ");
    put_column(items, 50, 50, "RS");
    LTPage p = page_of(std::move(items));
    p.analyze(params(flow, true));
    ASSERT_TRUE(p.container.groups && p.container.groups->size() == 1);
    EXPECT_TRUE((*p.container.groups)[0].vertical);
    // At -1 the height decides and PQ, with the higher top, is read first; at 1 the horizontal
    // position decides and RS, further right, is read first.
    EXPECT_EQ(box_texts(p), flow < 0 ? (std::vector<std::string>{"PQ\n", "RS\n"})
                                     : (std::vector<std::string>{"RS\n", "PQ\n"}));
  }
}

// Two columns of two paragraphs each; every line is 200 wide and 10 high.
std::vector<LTItem> two_column_page() {
  std::vector<LTItem> items;
  const std::string line(20, 'x');
  // Lines are 12 apart and 10 high, so the gap of 2 joins a paragraph into one box. The upper
  // paragraph ends at 664 and the lower one starts at 650, a gap of 14 that exceeds the margin of
  // 5. The columns lie 150 apart, far beyond the 20 that would join their lines.
  auto paragraph = [&](double x, double ytop, char tag) {
    for (int k = 0; k < 4; ++k) {
      std::string t = line;
      t[0] = tag;
      put_text(items, x, ytop - 12.0 * k, t, 10);
    }
  };
  paragraph(0, 700, 'a');    // left column, top
  paragraph(0, 640, 'b');    // left column, bottom
  paragraph(350, 700, 'c');  // right column, top
  paragraph(350, 640, 'd');  // right column, bottom
  return items;
}

// Every line of a paragraph starts with its tag, so the first letter names the paragraph whichever
// line is on top.
std::string first_letters(const LTPage& p) {
  std::string s;
  for (const auto& t : box_texts(p)) s += t[0];
  return s;
}

TEST(LayoutAnalysisTest, TwoColumnsReadColumnByColumn) {
  LTPage grouped = page_of(two_column_page());
  // Merging takes the pair with the least area wasted in the union box. Each paragraph is 200 x
  // 46: a with b wastes 200 x 106 - 18400 = 2800, a with c wastes 550 x 46 - 18400 = 6900, so each
  // column is joined before the two columns meet.
  grouped.analyze(params(0.5));
  EXPECT_EQ(first_letters(grouped), "abcd");
  EXPECT_EQ(box_indices(grouped), (std::vector<int32_t>{0, 1, 2, 3}));
  ASSERT_TRUE(grouped.container.groups.has_value());
  ASSERT_EQ(grouped.container.groups->size(), 1u);
  // The tree holds the same numbered boxes in the same order.
  auto from_tree = (*grouped.container.groups)[0].collect_textboxes();
  ASSERT_EQ(from_tree.size(), 4u);
  // Equality covers the index too, so the numbers must be written both to the page's boxes and to
  // the copies in the tree.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(from_tree[i], std::get<TextBoxType>(grouped.container.items[i]));
  }

  // The fixed key reads row by row instead.
  LTPage fixed = page_of(two_column_page());
  fixed.analyze(params(std::nullopt));
  EXPECT_EQ(first_letters(fixed), "acbd");
}

TEST(LayoutAnalysisTest, FiguresAreNotAnalysed) {
  LAParams p = params(0.5);
  // Set to show that even this option leaves the characters of a figure ungrouped.
  p.all_texts = true;
  LTFigure fig = LTFigure::create("Fm0", {0, 0, 100, 100}, kIdentityMatrix);
  fig.add(glyph(0, 0, 6, 10, "f"));
  fig.add(glyph(6, 0, 12, 10, "g"));
  std::vector<LTItem> items;
  // The figure is copied here, so `fig` remains as the untouched value to compare with at the end.
  items.emplace_back(Owned<LTFigure>(fig));
  put_text(items, 0, 300, "hi");
  LTPage page = page_of(std::move(items));
  page.analyze(p);
  ASSERT_EQ(page.container.items.size(), 2u);
  EXPECT_EQ(get_text(std::get<TextBoxType>(page.container.items[0])), "hi\n");
  const auto& f = std::get<Owned<LTFigure>>(page.container.items[1]);
  EXPECT_EQ(*f, fig);
  EXPECT_TRUE(std::holds_alternative<LTChar>(f->container.items[0]));
}

TEST(LayoutAnalysisTest, HostileGeometryKeepsEveryCharacterOnce) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pos(0, 600), size(1, 12);
  std::uniform_int_distribution<int> weird(0, 40);
  for (std::optional<double> flow : {std::optional<double>(), std::optional<double>(0.5)}) {
    // With a margin of -2 or NaN the search box is inverted or unordered, so a line may not even
    // find itself; it must still end up in a box.
    for (double margin : {0.5, -2.0, nan}) {
      std::vector<LTItem> items;
      for (int i = 0; i < 400; ++i) {
        double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        switch (weird(rng)) {
          case 0: x = nan; break;
          case 1: y = inf; break;
          case 2: w = -w; break;
          case 3: h = 0; break;
          default: break;
        }
        items.emplace_back(glyph(x, y, x + w, y + h, "q"));
        // The altered x, w and h are used here as well, so bad geometry also spreads into runs of
        // neighbouring glyphs.
        if (i % 3 == 0) put_text(items, x + w, y, "rs", w, h);  // keep some real lines
      }
      // All items are characters at this point, so their number is the number that must turn up in
      // lines.
      const size_t n = items.size();
      LTPage p = page_of(std::move(items));
      LAParams lp = params(flow, true);
      lp.line_margin = margin;
      p.analyze(lp);
      EXPECT_EQ(chars_in_lines(p), n);
      std::vector<int32_t> idx = box_indices(p);
      for (size_t i = 0; i < idx.size(); ++i) {
        EXPECT_EQ(idx[i], flow ? static_cast<int32_t>(i) : -1);
      }
    }
  }
}

// Box building written out plainly: every line rescans all candidates and
// rebuilds its box member by member. The grouping must give the same boxes,
// with the same members in the same order.
std::vector<std::vector<size_t>> boxes_by_rescan(const LAParams& lp, const LayoutArena& arena,
                                                 const std::vector<LineId>& ids) {
  const size_t n = ids.size();
  std::vector<Box4> bb(n);
  for (size_t i = 0; i < n; ++i) bb[i] = arena.line_bbox(ids[i]);
  const RectSoA soa = RectSoA::from_bboxes(bb);
  // Marks a line that no box has claimed yet.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> line_to_box(n, kNone);
  // One slot per box ever built. A box absorbed by a later one is emptied but its slot stays, so
  // the positions stored in line_to_box remain valid.
  std::vector<std::optional<std::vector<size_t>>> contents;
  for (size_t i = 0; i < n; ++i) {
    const bool vertical = arena.line_is_vertical(ids[i]);
    const double d = lp.line_margin * (vertical ? bb[i][2] - bb[i][0] : bb[i][3] - bb[i][1]);
    // The search box grows only across the reading direction. A horizontal line {0, 0, 100, 10}
    // with margin 0.5 gives d = 5 and the search box {0, -5, 100, 15}.
    const Box4 q = vertical ? Box4{bb[i][0] - d, bb[i][1], bb[i][2] + d, bb[i][3]}
                            : Box4{bb[i][0], bb[i][1] - d, bb[i][2], bb[i][3] + d};
    // The line itself comes first, so it belongs to its box even when the search returns nothing.
    std::vector<size_t> members{i};
    // Moves the whole current box of line p into `members` and empties its slot. A second
    // neighbour from the same box then finds the slot empty and adds nothing more.
    auto take = [&](size_t p) {
      if (line_to_box[p] == kNone || !contents[line_to_box[p]]) return;
      auto& c = *contents[line_to_box[p]];
      members.insert(members.end(), c.begin(), c.end());
      contents[line_to_box[p]].reset();
    };
    bool own = false;
    for (size_t j : soa.overlap_simd(q)) {
      // The line is not tested against itself, so when found it always brings in the box that an
      // earlier line put it in.
      if (j != i && !grouping::arena_lines_aligned(arena, ids[i], ids[j], d)) continue;
      members.push_back(j);
      take(j);
      own = own || j == i;
    }
    // When the search missed the line itself, its earlier box is still taken over, but last.
    // Without this, the other members of that box would be separated from it.
    if (!own) take(i);
    std::vector<size_t> unique;
    for (size_t m : members) {
      if (std::find(unique.begin(), unique.end(), m) == unique.end()) unique.push_back(m);
    }
    // contents.size() is the slot the next statement fills, so the relabelling has to come before
    // the append.
    for (size_t m : unique) line_to_box[m] = contents.size();
    contents.emplace_back(std::move(unique));
  }
  std::vector<std::vector<size_t>> out;
  std::vector<bool> done(contents.size(), false);
  // Boxes come out in the order of their lowest line. Every line has a slot by now, because each
  // one is a member of the box built in its own turn.
  for (size_t p = 0; p < n; ++p) {
    const size_t b = line_to_box[p];
    if (done[b] || !contents[b]) continue;
    done[b] = true;
    out.push_back(*contents[b]);
  }
  return out;
}

TEST(LayoutAnalysisTest, BoxMembersMatchAFullRescan) {
  // Crowded random pages: stacked copies, near-aligned edges, both
  // orientations, all overlapping within a small area.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const bool vertical = round % 2 == 1;
    LayoutArena arena;
    const int count = 2 + static_cast<int>(rng() % 60);
    for (int k = 0; k < count; ++k) {
      // Positions fall on a small grid, x from 0 to 35 and y from 0 to 42, so with up to 61 glyphs
      // exact copies and shared edges are common.
      const double x = static_cast<double>(rng() % 8) * 5, y = static_cast<double>(rng() % 8) * 6;
      const double w = 4 + static_cast<double>(rng() % 3) * 3, h = 8 + static_cast<double>(rng() % 2);
      arena.push_char(glyph(x, y, x + w, y + h));
    }
    LAParams lp = params(std::nullopt, vertical);
    const std::vector<LineId> ids = grouping::group_objects_arena(lp, arena);
    // The rescan works from the const arena and returns positions in `ids`, which are translated
    // to line ids below before comparing.
    const auto expected = boxes_by_rescan(lp, arena, ids);
    const std::vector<BoxId> boxes = grouping::group_textlines_arena(lp, arena, ids);
    ASSERT_EQ(boxes.size(), expected.size());
    for (size_t b = 0; b < boxes.size(); ++b) {
      std::vector<LineId> want;
      for (size_t m : expected[b]) want.push_back(ids[m]);
      const auto& got = arena.boxes[boxes[b].v].lines;
      ASSERT_EQ(got.size(), want.size()) << b;
      for (size_t m = 0; m < want.size(); ++m) EXPECT_EQ(got[m].v, want[m].v) << b << " " << m;
    }
  }
}

TEST(LayoutAnalysisTest, IndexedOverlapScanMatchesTheFullScan) {
  // Large sets go through the tree; dropping it gives the plain scan. Boxes
  // and queries include inverted, NaN and infinite corners and crowded spots.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::mt19937 rng(11);
  auto coord = [&rng]() -> double {
    switch (rng() % 40) {
      case 0: return kNaN;
      case 1: return kInf;
      case 2: return -kInf;
      default: return static_cast<double>(rng() % 1000);
    }
  };
  auto box = [&]() -> Box4 {
    if (rng() % 4 == 0) {  // a crowded spot
      const double x = 100 + static_cast<double>(rng() % 3), y = 200 + static_cast<double>(rng() % 3);
      return {x, y, x + 10, y + 12};
    }
    const double x = coord(), y = coord();
    // The offsets run from -5 to 54 and from -5 to 24, which is where the inverted boxes come
    // from; a NaN or infinite corner carries over to the opposite one.
    return {x, y, x + static_cast<double>(rng() % 60) - 5, y + static_cast<double>(rng() % 30) - 5};
  };
  for (size_t n : {RectSoA::kIndexedFrom, size_t{3001}}) {
    std::vector<Box4> boxes(n);
    for (Box4& b : boxes) b = box();
    const RectSoA indexed = RectSoA::from_bboxes(boxes);
    // Confirms that the index exists at this size; otherwise both sides would run the plain scan
    // and the comparison would show nothing.
    ASSERT_TRUE(indexed.index.has_value());
    RectSoA plain = indexed;
    plain.index.reset();
    std::vector<size_t> got, want;
    for (int k = 0; k < 400; ++k) {
      // Every other query is one of the stored boxes, so crowded spots are searched as well as
      // random places.
      const Box4 q = k % 2 ? boxes[rng() % n] : box();
      // The last limit is the largest size_t, which is no limit in practice. Vector equality also
      // demands the same order of hits.
      for (size_t limit : {size_t{1}, size_t{5}, size_t{1024}, static_cast<size_t>(-1)}) {
        indexed.overlap_into(q, got, limit);
        plain.overlap_into(q, want, limit);
        ASSERT_EQ(got, want) << n << " " << k << " " << limit;
      }
    }
  }
}

TEST(LayoutAnalysisTest, ThousandsOfStackedLinesStillFormOneBoxPerSpot) {
  // Characters alternating between two spots: each is a line of its own and
  // every line at a spot overlaps all the others there.
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    LayoutArena arena;
    // In the horizontal case each spot holds 10,000 lines that all overlap one another, about 200
    // million ordered pairs over both spots.
    constexpr size_t kLines = 20000;
    for (size_t k = 0; k < kLines; ++k) {
      if (vertical) arena.push_char(glyph(300, 300, 310, 310));  // aligned both ways
      else arena.push_char(k % 2 ? glyph(500, 300, 507, 312) : glyph(300, 300, 307, 312));
    }
    LAParams lp = params(std::nullopt, vertical);
    const std::vector<LineId> ids = grouping::group_objects_arena(lp, arena);
    // Guards the setup: if glyphs had joined into longer lines, far fewer lines would be stacked.
    ASSERT_EQ(ids.size(), kLines);
    const std::vector<BoxId> boxes = grouping::group_textlines_arena(lp, arena, ids);
    // The vertical case puts every glyph at one spot, hence one box; the horizontal spots are 193
    // apart and must not merge.
    ASSERT_EQ(boxes.size(), vertical ? 1u : 2u);
    size_t total = 0;
    for (BoxId b : boxes) total += arena.boxes[b.v].lines.size();
    EXPECT_EQ(total, kLines);
  }
}

}  // namespace
}  // namespace vostrel
