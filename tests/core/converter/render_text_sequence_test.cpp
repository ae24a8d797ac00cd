/*
 * Turns sequences of strings and numbers into positioned characters on an analyzer page and checks
 * the result, then checks fast box and matrix arithmetic against the general formulas. The fixture
 * tests set up a text and a graphic state, show sequences, end the page and read its characters
 * back. Showing visible text moves the pen in the text state's linematrix, so a later show carries
 * on where the last one stopped. Once a page has been ended, another must be begun before more
 * text is shown. Characters hold their texts, font names and colours as arena keys, which have to
 * be resolved before that arena is reset.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arena/page_arena.h"
#include "converter/base/pdf_layout_analyzer.h"
#include "converter/base/mapped_box.h"
#include "converter/base/render_text_sequence.h"
#include "font/pdf_cid_font.h"

namespace vostrel {
namespace {

PDFDict dict(std::initializer_list<std::pair<const char*, PDFObject>> kv) {
  PDFDict d;
  // An initializer_list gives only const access to its elements, so the values are copied into the
  // dictionary, not moved.
  for (const auto& [k, v] : kv) d.emplace(k, v);
  return d;
}

// A simple font: space 250, A 500, B 600 (thousandths), descent -200.
std::shared_ptr<const PDFCIDFont> horizontal_font() {
  // The array starts at FirstChar 32, so its index is the code minus 32. The loop fills codes 33
  // to 64 with zeros to bring 'A' (65) to index 33 and 'B' (66) to index 34. A side effect is that
  // '!' has width 0, which the equivalence test uses.
  PDFArray widths{PDFObject::make_int(250)};
  for (int c = 33; c < 65; ++c) widths.push_back(PDFObject::make_int(0));
  widths.push_back(PDFObject::make_int(500));
  widths.push_back(PDFObject::make_int(600));
  PDFDict spec = dict({{"Type", PDFObject::make_name("Font")},
                       {"Subtype", PDFObject::make_name("Type1")},
                       {"BaseFont", PDFObject::make_name("TestSans")},
                       {"Encoding", PDFObject::make_name("WinAnsiEncoding")},
                       {"FirstChar", PDFObject::make_int(32)},
                       {"Widths", PDFObject::make_array(widths)},
                       {"FontDescriptor", PDFObject::make_dict(dict({
                                              {"FontName", PDFObject::make_name("TestSans")},
                                              {"Descent", PDFObject::make_int(-200)},
                                          }))}});
  return std::make_shared<const PDFCIDFont>(PDFCIDFont::create(spec, std::nullopt));
}

// A composite vertical font: Identity-V, vertical origin 880, advance -1000.
std::shared_ptr<const PDFCIDFont> vertical_font() {
  // In thousandths of the font size: at size 10 the advance is -10, so the pen moves down the
  // page.
  PDFArray dw2{PDFObject::make_int(880), PDFObject::make_int(-1000)};
  PDFDict spec = dict({{"Subtype", PDFObject::make_name("CIDFontType0")},
                       {"BaseFont", PDFObject::make_name("TestMincho")},
                       {"Encoding", PDFObject::make_name("Identity-V")},
                       {"DW2", PDFObject::make_array(dw2)}});
  return std::make_shared<const PDFCIDFont>(PDFCIDFont::new_with_ttf_and_cid2unicode(
      spec, std::nullopt, std::nullopt, true, std::nullopt, nullptr));
}

// Copies by length and does not stop at a NUL, so two-byte codes such as 00 41 survive, provided
// the caller builds the string with an explicit length.
PDFTextSeqItem str(std::string_view s) {
  return PDFTextSeqItem::bytes(Bytes(s.begin(), s.end()));
}
PDFTextSeqItem num(double n) { return PDFTextSeqItem::number(n); }

// A character with its text and font name already resolved to strings, so it stays valid after the
// arena is reset, which the keys in ArenaChar do not.
struct Shown {
  std::string text;
  ArenaBox bbox;
  double adv;
  double size;
  bool upright;
  ArenaMatrix matrix;
  std::string fontname;
};

class TextShowTest : public ::testing::Test {
 protected:
  TextShowTest() : an(std::nullopt, 1, arena.context()) {
    // Opens the page that the first show writes to. The font size of 10 below makes the expected
    // numbers easy to follow: a width of 0.5 becomes an advance of 5.
    an.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
    ts.fontsize = 10;
  }

  // Uses the fixture's one text state, so the pen is carried from call to call unless a test sets
  // linematrix itself.
  void show(const std::vector<PDFTextSeqItem>& seq) { render_text_sequence(an, ts, seq, gs); }

  // Ends the current page and returns its characters in the order they were shown, leaving out
  // items of other kinds. A test that wants to show more afterwards has to call begin_page first.
  std::vector<Shown> chars() {
    std::optional<ArenaPage> page = an.end_page_arena();
    std::vector<Shown> out;
    for (const ArenaItem& it : page->items) {
      const ArenaChar* c = it.get_if<ArenaChar>();
      if (c == nullptr) continue;
      out.push_back({std::string(arena.resolve(c->text)), c->bbox, c->adv, c->size, c->upright,
                     c->matrix, std::string(arena.resolve(c->fontname))});
    }
    return out;
  }

  // Has to stay declared before the analyzer: members are initialised in declaration order, and
  // the constructor hands arena.context() to the analyzer.
  PageArena arena;
  PDFLayoutAnalyzer an;
  PDFTextState ts;
  PDFGraphicState gs;
};

TEST_F(TextShowTest, HorizontalCharactersAdvanceByTheirWidths) {
  ts.font = horizontal_font();
  // Checks the font's own numbers first, so that a wrong width or descent stops the test here and
  // is not mistaken for a placement error.
  ASSERT_DOUBLE_EQ(ts.font->char_width('A'), 0.5);
  ASSERT_DOUBLE_EQ(ts.font->get_descent(), -0.2);
  show({str("AB")});
  auto cs = chars();
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].text, "A");
  EXPECT_EQ(cs[0].fontname, "TestSans");
  EXPECT_EQ(cs[0].adv, 5.0);
  // The bottom is the descent, -0.2 * 10 = -2, the top lies one font size above it at 8, and the
  // right edge is the advance, 0.5 * 10 = 5.
  EXPECT_EQ(cs[0].bbox, (ArenaBox{0, -2, 5, 8}));
  EXPECT_EQ(cs[0].size, 10.0);
  EXPECT_TRUE(cs[0].upright);
  EXPECT_EQ(cs[0].matrix, (ArenaMatrix{1, 0, 0, 1, 0, 0}));  // the font size is not in it
  EXPECT_EQ(cs[1].text, "B");
  EXPECT_EQ(cs[1].bbox, (ArenaBox{5, -2, 11, 8}));
  // Only the offset differs from the first character's matrix: it is the pen position, 5, after A.
  EXPECT_EQ(cs[1].matrix, (ArenaMatrix{1, 0, 0, 1, 5, 0}));
  // The pen ends after B, at 5 + 6 = 11.
  EXPECT_EQ(ts.linematrix, (std::array<double, 2>{11, 0}));
}

TEST_F(TextShowTest, SpacingRiseAndScalingMoveThePen) {
  struct Case {
    const char* what;
    double charspace, wordspace, scaling, rise;
    std::vector<PDFTextSeqItem> seq;
    std::vector<double> x0s;  // left edge of every character
    double pen;               // linematrix x afterwards
    double y0;                // bottom of the first box
  };
  // A number n moves the pen by -n / 1000 * size * scaling. In the "TJ adjustment" case A ends at
  // 5, -500 adds 5, char spacing adds 1 to put B at 11, and B's width of 6 leaves the pen at 17.
  // In "scaling 50" everything is halved: A takes 2.5 and char spacing 1, so the space is at 3.5;
  // its width 1.25, word spacing 2, the number's 5 and char spacing 1 put B at 12.75, and B's 3
  // ends at 15.75.
  const std::vector<Case> cases = {
      // The first character takes no char spacing; every later one does.
      {"char spacing", 1, 0, 100, 0, {str("AB")}, {0, 6}, 12, -2},
      // A number makes char spacing due; B sits 5 right of A's end, plus 1.
      {"TJ adjustment", 1, 0, 100, 0, {str("A"), num(-500), str("B")}, {0, 11}, 17, -2},
      {"second string", 1, 0, 100, 0, {str("A"), str("B")}, {0, 6}, 12, -2},
      {"positive number moves left", 0, 0, 100, 0, {num(100), str("A")}, {-1}, 4, -2},
      // Word spacing after CID 32 only.
      {"word spacing", 0, 3, 100, 0, {str("A B")}, {0, 5, 10.5}, 16.5, -2},
      {"word spacing zero", 0, 0, 100, 0, {str("A B")}, {0, 5, 7.5}, 13.5, -2},
      // Horizontal scaling scales advances, spacings and adjustments.
      {"scaling 50", 2, 4, 50, 0, {str("A "), num(-1000), str("B")}, {0, 3.5, 12.75}, 15.75, -2},
      // Rise lifts the box, not the matrix or the pen.
      {"rise", 0, 0, 100, 3, {str("A")}, {0}, 5, 1},
      {"empty", 0, 0, 100, 0, {}, {}, 0, 0},
      {"numbers only", 0, 0, 100, 0, {num(-200), num(-300)}, {}, 5, 0},
  };
  for (const Case& c : cases) {
    // A new arena, analyzer and text state for each case keep one case's characters and pen out of
    // the next. Only the graphic state comes from the fixture.
    PageArena local;
    PDFLayoutAnalyzer dev(std::nullopt, 1, local.context());
    dev.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
    PDFTextState state;
    state.font = horizontal_font();
    state.fontsize = 10;
    state.charspace = c.charspace;
    state.wordspace = c.wordspace;
    state.scaling = c.scaling;
    state.rise = c.rise;
    render_text_sequence(dev, state, c.seq, gs);
    std::optional<ArenaPage> page = dev.end_page_arena();
    std::vector<double> x0s;
    // The pointer is used without a test for null because a sequence shown on a fresh page is
    // expected to put nothing but characters on it.
    for (const ArenaItem& it : page->items) x0s.push_back(it.get_if<ArenaChar>()->bbox[0]);
    // Compared exactly, without a tolerance, so a change in the order of the arithmetic can show
    // up here as well.
    EXPECT_EQ(x0s, c.x0s) << c.what;
    EXPECT_EQ(state.linematrix[0], c.pen) << c.what;
    EXPECT_EQ(state.linematrix[1], 0.0) << c.what;
    // The "empty" and "numbers only" cases draw nothing, so their y0 is never looked at; "numbers
    // only" still moves the pen by 2 + 3 = 5.
    if (!page->items.empty()) {
      const ArenaChar* first = page->items[0].get_if<ArenaChar>();
      EXPECT_EQ(first->bbox[1], c.y0) << c.what;
      EXPECT_EQ(first->matrix[5], 0.0) << c.what;
    }
  }
}

TEST_F(TextShowTest, InvisibleTextNeitherDrawsNorMoves) {
  ts.font = horizontal_font();
  // A start away from the origin tells a pen that was left alone from one that was set back to
  // zero.
  ts.linematrix = {7, 1};
  // Text render mode 3 neither fills nor strokes, and mode 7 only adds to the clipping path.
  for (int mode : {3, 7}) {
    ts.render = mode;
    // The number is there to show that adjustments are ignored too: in a visible mode it would
    // move the pen by 1.
    show({str("AB"), num(-100)});
    EXPECT_EQ(ts.linematrix, (std::array<double, 2>{7, 1})) << mode;
  }
  ts.render = 4;  // fill and clip: visible
  show({str("A")});
  EXPECT_EQ(ts.linematrix, (std::array<double, 2>{12, 1}));
  auto cs = chars();
  // All three shows went to the same page, so a single character proves that modes 3 and 7 added
  // none.
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].bbox[0], 7);
}

TEST_F(TextShowTest, PenContinuesAcrossShowsUnderTextMatrixAndCtm) {
  ts.font = horizontal_font();
  ts.matrix = {1, 0, 0, 1, 100, 200};
  // The text matrix is applied first and the CTM second, so the text origin (100, 200) lands at
  // (200, 400) and glyphs are twice as large.
  an.set_ctm(Matrix{2, 0, 0, 2, 0, 0});
  show({str("A")});
  show({str("B")});
  auto cs = chars();
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].matrix, (ArenaMatrix{2, 0, 0, 2, 200, 400}));
  // The untransformed box (0, -2, 5, 8) is doubled and moved: x runs from 200 to 200 + 10, y from
  // 400 - 4 to 400 + 16. The size of 20 is the height of this box.
  EXPECT_EQ(cs[0].bbox, (ArenaBox{200, 396, 210, 416}));
  EXPECT_EQ(cs[0].size, 20);
  // The second show starts at pen 5, which the doubled matrix turns into 200 + 2 * 5 = 210.
  EXPECT_EQ(cs[1].matrix, (ArenaMatrix{2, 0, 0, 2, 210, 400}));
  // The pen stays in unscaled text space, 5 + 6 = 11, whatever the two matrices are.
  EXPECT_EQ(ts.linematrix, (std::array<double, 2>{11, 0}));
}

TEST_F(TextShowTest, UprightFollowsTheMatrix) {
  ts.font = horizontal_font();
  struct Case {
    std::array<double, 6> tm;
    bool upright;
  };
  // Upright goes with a positive product of the first and fourth matrix numbers here: it is 1 for
  // the identity, the half turn and the slight tilt, 0 for the quarter turn and -1 for the
  // vertical flip.
  for (const Case& c : {Case{{1, 0, 0, 1, 0, 0}, true}, Case{{0, 1, -1, 0, 0, 0}, false},
                        Case{{-1, 0, 0, -1, 0, 0}, true}, Case{{1, 0, 0, -1, 0, 0}, false},
                        Case{{1, 0.2, -0.2, 1, 0, 0}, true}}) {
    ts.matrix = c.tm;
    // Puts the pen back to the start, so that each character sits at the origin of its own matrix
    // and the box check below needs no offset.
    ts.linematrix = {0, 0};
    show({str("A")});
  }
  auto cs = chars();
  ASSERT_EQ(cs.size(), 5u);
  EXPECT_TRUE(cs[0].upright);
  EXPECT_FALSE(cs[1].upright);
  EXPECT_TRUE(cs[2].upright);
  EXPECT_FALSE(cs[3].upright);
  EXPECT_TRUE(cs[4].upright);
  // Rotated by 90 degrees: the box turns with the glyph.
  EXPECT_EQ(cs[1].bbox, (ArenaBox{-8, 0, 2, 5}));
}

TEST_F(TextShowTest, VerticalFontMovesDownAlongY) {
  ts.font = vertical_font();
  ASSERT_TRUE(ts.font->is_vertical());
  // Spacing is added to y with its sign, while the advance is negative, so positive spacing brings
  // vertical glyphs closer together instead of further apart.
  ts.charspace = 1;
  ts.wordspace = 2;
  ts.linematrix = {50, 100};
  // CIDs 0x41, 0x20 (word spacing applies to CID 32 from a two-byte code),
  // then after a number, 0x42.
  show({str(std::string("\x00\x41\x00\x20", 4)), num(300), str(std::string("\x00\x42", 2))});
  auto cs = chars();
  ASSERT_EQ(cs.size(), 3u);
  // The font is built without a map to Unicode, so the text falls back to the CID in decimal: 0x41
  // is 65.
  EXPECT_EQ(cs[0].text, "(cid:65)");
  EXPECT_EQ(cs[0].adv, -10);
  // vx' = 5 (half the size), vy' = (1000 - 880) * 10 / 1000 = 1.2
  EXPECT_DOUBLE_EQ(cs[0].bbox[0], 45);
  // The box hangs from its top: the top is 1.2 above the pen at 101.2, and the advance of -10 puts
  // the bottom at 91.2.
  EXPECT_DOUBLE_EQ(cs[0].bbox[1], 100 + 1.2 - 10);
  EXPECT_DOUBLE_EQ(cs[0].bbox[2], 55);
  EXPECT_DOUBLE_EQ(cs[0].bbox[3], 101.2);
  EXPECT_EQ(cs[0].size, 10);  // the width for a vertical font
  EXPECT_EQ(cs[0].matrix, (ArenaMatrix{1, 0, 0, 1, 50, 100}));
  // Second: y = 100 - 10 + 1 (char spacing).
  EXPECT_EQ(cs[1].text, "(cid:32)");
  EXPECT_EQ(cs[1].matrix, (ArenaMatrix{1, 0, 0, 1, 50, 91}));
  // After it: -10 advance, +2 word spacing, -3 for the number, +1 char spacing.
  EXPECT_EQ(cs[2].matrix, (ArenaMatrix{1, 0, 0, 1, 50, 81}));
  // The last glyph adds just its advance, 81 - 10 = 71, because char spacing is applied before a
  // following character and not after the last.
  EXPECT_EQ(ts.linematrix, (std::array<double, 2>{50, 71}));
}

TEST_F(TextShowTest, CharactersWithoutAFont) {
  ts.wordspace = 1;
  // No font is set, so each byte is one character with an advance of 0.6 of the size. The space in
  // the literal also ends the hex escape, which would go on if a hex digit followed.
  show({str("A\x7F ")});
  ts.fontname = "F9";
  // Places the pen for the second show, regardless of where the first one left it.
  ts.linematrix = {0, 50};
  ts.rise = 1;
  show({str("B")});
  auto cs = chars();
  ASSERT_EQ(cs.size(), 4u);
  EXPECT_EQ(cs[0].text, "A");
  EXPECT_EQ(cs[0].fontname, "unknown");
  EXPECT_EQ(cs[0].adv, 6);
  // Without a font the bottom is a quarter of the size below the baseline, -2.5, and the top is
  // one size above that, 7.5.
  EXPECT_EQ(cs[0].bbox, (ArenaBox{0, -2.5, 6, 7.5}));
  EXPECT_EQ(cs[0].size, 10);
  EXPECT_TRUE(cs[0].upright);
  // Code 127 is a control character without a printable form, so its number is shown instead.
  EXPECT_EQ(cs[1].text, "(cid:127)");
  EXPECT_EQ(cs[1].bbox[0], 6);
  EXPECT_EQ(cs[2].text, " ");
  EXPECT_EQ(cs[3].text, "B");
  EXPECT_EQ(cs[3].fontname, "F9");
  // The bottom is the pen's 50, less 2.5, plus the rise of 1, which makes 48.5.
  EXPECT_EQ(cs[3].bbox, (ArenaBox{0, 48.5, 6, 58.5}));
  // The first show ended after the space and its word spacing.
  EXPECT_EQ(ts.linematrix, (std::array<double, 2>{6, 50}));
}

TEST_F(TextShowTest, CharactersCarryColoursColourSpacesAndMarkedContent) {
  ts.font = horizontal_font();
  gs.ncolor = Color::rgb(1, 0, 0);
  gs.ncs = PDFColorSpace("DeviceRGB", 3);
  gs.scolor = Color::pattern_colored("P0");
  gs.scs = PDFColorSpace("Pattern", 1);
  PDFStackDict props;
  props.emplace("MCID", PDFStackValue::make_int(9));
  // The tag applies to the characters shown between begin_tag and end_tag: A gets the name and the
  // MCID, B gets neither.
  an.begin_tag(PSLiteral(std::string_view("P")), &props);
  show({str("A")});
  an.end_tag();
  show({str("B")});
  // Reads the page directly instead of through chars(), because Shown carries no colour, colour
  // space or tag.
  std::optional<ArenaPage> page = an.end_page_arena();
  ASSERT_EQ(page->items.size(), 2u);
  const ArenaChar* a = page->items[0].get_if<ArenaChar>();
  const ArenaChar* b = page->items[1].get_if<ArenaChar>();
  EXPECT_EQ(a->mcid, 9);
  EXPECT_EQ(arena.resolve(*a->tag), "P");
  EXPECT_FALSE(b->mcid.has_value());
  EXPECT_FALSE(b->tag.has_value());
  auto ncolor = arena.color(a->ncolor);
  EXPECT_EQ(std::vector<double>(ncolor.begin(), ncolor.end()), (std::vector<double>{1, 0, 0}));
  // A coloured pattern has a name but no components of its own, so its list of numbers is empty.
  EXPECT_TRUE(arena.color(a->scolor).empty());
  EXPECT_EQ(arena.resolve(*a->ncs_name), "DeviceRGB");
  EXPECT_EQ(arena.resolve(*a->scs_name), "Pattern");
  EXPECT_EQ(b->ncolor, a->ncolor);  // deduplicated
}

TEST_F(TextShowTest, RepeatedFontAndColoursStayCorrectAcrossAnArenaReset) {
  ts.font = horizontal_font();
  gs.ncolor = Color::gray(0.25);
  show({str("AB")});
  std::optional<ArenaPage> first = an.end_page_arena();
  ASSERT_EQ(first->items.size(), 2u);
  const ArenaChar* a = first->items[0].get_if<ArenaChar>();
  const ArenaChar* b = first->items[1].get_if<ArenaChar>();
  EXPECT_EQ(a->fontname, b->fontname);
  EXPECT_EQ(a->ncolor, b->ncolor);
  // The page goes before the arena is reset. The pointers a and b lead into its items and must not
  // be used from here on.
  first.reset();

  arena.reset();
  // Takes the first place in the new generation, so the font name gets another key than before.
  // The font object itself is unchanged, so a key remembered for the font alone would now resolve
  // to the wrong text.
  arena.intern("shifts every key");
  ArenaContext ctx = arena.context();
  // Does the same for colours: another colour is interned before the one in the graphic state.
  ctx.intern_color(std::vector<double>{9, 9, 9});
  an.begin_page(Rect{0, 0, 10, 10}, Matrix::identity());
  show({str("A")});
  auto cs = chars();
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].fontname, "TestSans");
}

TEST_F(TextShowTest, RenderCharThroughTheFontInterface) {
  auto font = horizontal_font();
  const PDFFont& iface = *font;
  // Scaling is a factor here, 0.5, whereas the text state holds a percentage. The call returns the
  // advance and leaves moving the pen to the caller.
  double adv = render_char(an, Matrix{1, 0, 0, 1, 10, 20}, iface, 12, 0.5, 2, 'B', gs);
  EXPECT_DOUBLE_EQ(adv, 0.6 * 12 * 0.5);
  auto cs = chars();
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].text, "B");
  // descent -0.2 * 12 + rise 2, then the size above it.
  EXPECT_DOUBLE_EQ(cs[0].bbox[1], 20 - 2.4 + 2);
  EXPECT_DOUBLE_EQ(cs[0].bbox[3], 20 - 2.4 + 2 + 12);
  // The right edge is the origin plus the returned advance of 0.6 * 12 * 0.5 = 3.6.
  EXPECT_DOUBLE_EQ(cs[0].bbox[2], 10 + 3.6);
}

// Code 65 shows "B" here: the same codes as horizontal_font, other texts.
std::shared_ptr<const PDFCIDFont> remapped_font() {
  // A number in Differences sets the code for the names after it, so 65 becomes "B" and 66 becomes
  // "A", the reverse of the base encoding.
  PDFArray diffs{PDFObject::make_int(65), PDFObject::make_name("B"), PDFObject::make_name("A")};
  PDFDict spec = dict({{"Type", PDFObject::make_name("Font")},
                       {"Subtype", PDFObject::make_name("Type1")},
                       {"BaseFont", PDFObject::make_name("OtherSans")},
                       {"Encoding", PDFObject::make_dict(dict({
                                        {"BaseEncoding", PDFObject::make_name("WinAnsiEncoding")},
                                        {"Differences", PDFObject::make_array(diffs)},
                                    }))}});
  return std::make_shared<const PDFCIDFont>(PDFCIDFont::create(spec, std::nullopt));
}

TEST_F(TextShowTest, GlyphTextsFollowTheFontAndTheArenaGeneration) {
  auto plain = horizontal_font();
  auto remapped = remapped_font();
  ts.font = plain;
  // The same two codes go through one font, then the other, then the first again. Glyph texts
  // remembered by code alone would give the second font the first one's letters.
  show({str("AB")});
  ts.font = remapped;
  show({str("AB")});
  ts.font = plain;
  show({str("BA")});
  std::vector<std::string> texts;
  for (const Shown& c : chars()) texts.push_back(c.text + "/" + c.fontname);
  EXPECT_EQ(texts, (std::vector<std::string>{"A/TestSans", "B/TestSans", "B/OtherSans", "A/OtherSans",
                                             "B/TestSans", "A/TestSans"}));

  // A new generation hands out other keys for the same texts.
  arena.reset();
  // Two extra texts shift the keys, so a glyph text or font name remembered from before the reset
  // would resolve to something else.
  arena.intern("Z");
  arena.intern("shifts every key");
  an.begin_page(Rect{0, 0, 10, 10}, Matrix::identity());
  show({str("BA")});
  ts.font = remapped;
  show({str("A")});
  texts.clear();
  for (const Shown& c : chars()) texts.push_back(c.text + "/" + c.fontname);
  EXPECT_EQ(texts, (std::vector<std::string>{"B/TestSans", "A/TestSans", "B/OtherSans"}));
}

// Showing a sequence gives bit for bit the characters that placing each one
// through the font interface gives, for any matrix and either direction.
TEST(TextShowEquivalence, SequenceMatchesCharacterByCharacter) {
  struct Case {
    const char* what;
    std::shared_ptr<const PDFCIDFont> font;
    std::array<double, 6> tm;
    std::string text;
  };
  // The first text has a space and the zero-width '!', after which B starts at the same pen
  // position. The odd sizes and offsets below make rounding likely, so a different order of
  // operations would change some bits.
  const std::vector<Case> cases = {
      {"horizontal", horizontal_font(), {1, 0, 0, 1, 72, 700}, "AB A!B"},
      {"rotated", horizontal_font(), {0.6, 0.8, -0.8, 0.6, 100.25, 50.5}, "BAAB"},
      {"mirrored", horizontal_font(), {-1, 0, 0, 1, 300, 300}, "AB"},
      {"vertical", vertical_font(), {1, 0, 0, 1, 10, 500}, std::string("\x00\x41\x00\x42", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each side has its own arena, so keys cannot be compared between the two; the texts and font
    // names are resolved first.
    PageArena seq_arena, one_arena;
    PDFLayoutAnalyzer seq(std::nullopt, 1, seq_arena.context());
    PDFLayoutAnalyzer one(std::nullopt, 1, one_arena.context());
    seq.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
    one.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
    PDFGraphicState gs;
    PDFTextState ts;
    ts.font = c.font;
    ts.fontsize = 9.5;
    ts.scaling = 90;
    ts.rise = 1.5;
    ts.matrix = c.tm;
    render_text_sequence(seq, ts, std::vector<PDFTextSeqItem>{str(c.text)}, gs);

    // The same pen walk, one character at a time (no spacing is set).
    const Matrix base = to_matrix(ArenaMatrix{c.tm[0], c.tm[1], c.tm[2], c.tm[3], c.tm[4], c.tm[5]});
    double pen = 0;
    // The font splits the bytes into codes: one byte each for the horizontal font, two for the
    // vertical one.
    for (uint32_t cid : c.font->decode(ByteView(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()))) {
      const double x = c.font->is_vertical() ? 0 : pen;
      const double y = c.font->is_vertical() ? pen : 0;
      // Has to be the same fused formula that the sequence uses. A plain a * x + c * y rounds once
      // more and could differ in the last bit.
      const Matrix m{base.a, base.b, base.c, base.d, std::fma(base.a, x, base.c * y) + base.e,
                     std::fma(base.b, x, base.d * y) + base.f};
      // 0.9 is the scaling of 90 percent as a factor. The advances are summed in showing order,
      // because floating-point sums depend on the order.
      pen += render_char(one, m, *c.font, 9.5, 0.9, 1.5, cid, gs);
    }
    std::optional<ArenaPage> a = seq.end_page_arena();
    std::optional<ArenaPage> b = one.end_page_arena();
    ASSERT_EQ(a->items.size(), b->items.size());
    // Without this, two empty pages would pass the loop below without comparing anything.
    ASSERT_FALSE(a->items.empty());
    for (size_t i = 0; i < a->items.size(); ++i) {
      const ArenaChar* x = a->items[i].get_if<ArenaChar>();
      const ArenaChar* y = b->items[i].get_if<ArenaChar>();
      ASSERT_TRUE(x && y);
      EXPECT_EQ(seq_arena.resolve(x->text), one_arena.resolve(y->text));
      EXPECT_EQ(seq_arena.resolve(x->fontname), one_arena.resolve(y->fontname));
      // Comparing the bits also tells -0.0 from 0.0, which == treats as equal.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(std::bit_cast<uint64_t>(x->bbox[k]), std::bit_cast<uint64_t>(y->bbox[k]));
      for (int k = 0; k < 6; ++k)
        EXPECT_EQ(std::bit_cast<uint64_t>(x->matrix[k]), std::bit_cast<uint64_t>(y->matrix[k]));
      EXPECT_EQ(std::bit_cast<uint64_t>(x->size), std::bit_cast<uint64_t>(y->size));
      EXPECT_EQ(std::bit_cast<uint64_t>(x->adv), std::bit_cast<uint64_t>(y->adv));
      EXPECT_EQ(x->upright, y->upright);
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(c.font->is_vertical() ? ts.linematrix[1] : ts.linematrix[0]),
              std::bit_cast<uint64_t>(pen));
  }
}

// Whether two boxes hold the same bits side by side, a NaN matching any NaN.
::testing::AssertionResult same_box_bits(const Rect& want, const Rect& got) {
  const double w[4] = {want.x0, want.y0, want.x1, want.y1};
  const double g[4] = {got.x0, got.y0, got.x1, got.y1};
  for (int k = 0; k < 4; ++k) {
    // A NaN never equals itself, and its sign and payload may depend on how it arose, so only its
    // being NaN is compared.
    const bool same = std::isnan(w[k]) ? std::isnan(g[k])
                                       : std::bit_cast<uint64_t>(w[k]) == std::bit_cast<uint64_t>(g[k]);
    if (!same) {
      // Hexadecimal output shows the exact value, where rounded decimals of two different doubles
      // might look the same.
      return ::testing::AssertionFailure()
             << std::hexfloat << "side " << k << ": want " << w[k] << ", got " << g[k];
    }
  }
  return ::testing::AssertionSuccess();
}

// The inline box of mapped corners agrees with apply_matrix_rect bit for bit,
// signed zeros, infinities and NaNs included.
TEST(MappedBox, SameBitsAsApplyMatrixRect) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Includes a half turn and a quarter turn, where other corners become the minimum, and zero
  // scales of negative sign.
  const std::vector<Matrix> matrices = {
      {1, 0, 0, 1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, 1, -1, 0, 5, 5}, {0.5, 0.25, -0.3, 2, -0.0, 0.0},
      {-0.0, 0, 0, -0.0, 0, 0}, {1, nan, 0, 1, 0, 0}, {inf, 0, 0, 1, 0, 0}, {1, 0, 0, 1, nan, -inf},
  };
  // Includes corners in reverse order and a NaN on one, two or all sides; with a NaN, the result
  // of a minimum or maximum can depend on the order of its operands. The 1e308 sides overflow
  // under the matrix that doubles y.
  const std::vector<Rect> rects = {
      {0, 0, 1, 1}, {-0.0, 0.0, 0.0, -0.0}, {3, 4, -2, -7}, {nan, 0, 1, 1}, {0, nan, nan, 2},
      {-inf, 0, inf, 1}, {1e308, -1e308, 1e-320, 0}, {nan, nan, nan, nan},
  };
  for (const Matrix& m : matrices) {
    for (const Rect& r : rects) {
      EXPECT_TRUE(same_box_bits(apply_matrix_rect(m, r), mapped_box(m, r)))
          << "matrix " << m.a << " " << m.b << " " << m.c << " " << m.d << " rect " << r.x0 << " "
          << r.y0 << " " << r.x1 << " " << r.y1;
    }
  }
}

// A double for the bit-for-bit tests below: one of `special` a third of the
// time, else a random integer of up to 53 bits scaled by 2^-60 to 2^-21.
template <size_t N>
double pick_double(std::mt19937_64& rng, const double (&special)[N]) {
  // One draw supplies everything: the choice, the index into special, the integer and the
  // exponent.
  const uint64_t k = rng();
  if (k % 3 == 0) return special[(k >> 8) % N];
  // The top 53 bits less 2^52 give an integer from -2^52 to 2^52 - 1, which a double holds
  // exactly. The exponent runs from -60 to -21, so scaling neither overflows nor underflows and
  // adds no rounding.
  return std::ldexp(static_cast<double>(static_cast<int64_t>(k >> 11) - (int64_t{1} << 52)),
                    static_cast<int>((k >> 3) % 40) - 60);
}

// Upright matrices with an offset take a short path; it must give the same
// bits as the general one, zeros of either sign, cancelling offsets,
// underflowing and overflowing products and non-finite inputs included.
TEST(MappedBox, UprightMatricesSameBitsAsApplyMatrixRect) {
  const double inf = std::numeric_limits<double>::infinity();
  const double special[] = {0.0,   -0.0,  1.0,    -1.0,  0.5,    3e-310, -3e-310, 1e-200,
                            1e200, 1e308, -1e308, 612.0, -612.0, 12.5,   inf,     -inf};
  // A fixed seed gives the same inputs on each run, so a failing index can be reproduced.
  std::mt19937_64 rng(11);
  auto pick = [&] { return pick_double(rng, special); };
  for (int i = 0; i < 200000; ++i) {
    // The two middle entries are zeros of random sign, which keeps the matrix upright. Braces
    // evaluate the draws from left to right, so the sequence does not depend on the compiler.
    Matrix m{pick(), (rng() & 1) ? 0.0 : -0.0, (rng() & 1) ? 0.0 : -0.0, pick(), pick(), pick()};
    // Offsets that cancel a product exactly, now and then.
    if (i % 7 == 0) m.e = -(m.a * 2.0);
    // The right edge is 2 in just those rounds where the offset was set to -(a * 2), so with a =
    // 612 the mapped edge is 1224 - 1224 = 0.
    Rect r{(i % 5 == 0) ? 0.0 : pick(), pick(), (i % 7 == 0) ? 2.0 : pick(), pick()};
    ASSERT_TRUE(same_box_bits(apply_matrix_rect(m, r), mapped_box(m, r)))
        << i << std::hexfloat << " matrix " << m.a << " " << m.b << " " << m.c << " " << m.d
        << " " << m.e << " " << m.f << " rect " << r.x0 << " " << r.y0 << " " << r.x1 << " "
        << r.y1;
  }
}

// A character's matrix: the short form for upright sequences gives the bits
// of the fused one, for any pen position.
TEST(CharMatrix, ShortFormSameBitsAsFused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double special[] = {0.0,   -0.0,   1.0,  -1.0, 3e-310, 1e-200, 1e200,
                            1e308, -1e308, 72.0, inf,  -inf,   nan};
  std::mt19937_64 rng(5);
  auto pick = [&] { return pick_double(rng, special); };
  // Counts the rounds that meet the conditions for the short form, for the check after the loop.
  size_t short_form = 0;
  for (int i = 0; i < 200000; ++i) {
    Matrix base{pick(), (rng() & 1) ? 0.0 : -0.0, (rng() & 1) ? 0.0 : -0.0, pick(), pick(), pick()};
    double x = pick();
    const double y = pick();
    // If the scale is zero this gives an infinity or a NaN, which is still valid input for the
    // comparison.
    if (i % 7 == 0) x = -base.e / base.a;  // a pen that cancels the offset
    // Depends on the base matrix alone, not on the pen, so one answer serves for a whole sequence.
    const bool upright = upright_with_offset(base);
    short_form += upright && std::isfinite(x) && std::isfinite(y);
    const Matrix got = char_matrix_at(base, upright, x, y);
    // The reference rounds c * y, then the fused sum, then the sum with the offset, as the pen
    // walk of the equivalence test does.
    const double want[2] = {std::fma(base.a, x, base.c * y) + base.e,
                            std::fma(base.b, x, base.d * y) + base.f};
    const double have[2] = {got.e, got.f};
    for (int k = 0; k < 2; ++k) {
      if (std::isnan(want[k])) {
        ASSERT_TRUE(std::isnan(have[k])) << i;
      } else {
        ASSERT_EQ(std::bit_cast<uint64_t>(want[k]), std::bit_cast<uint64_t>(have[k]))
            << std::hexfloat << base.a << " " << base.d << " " << base.e << " " << base.f << " pen "
            << x << " " << y;
      }
    }
  }
  // Makes sure the short form was really exercised: if fewer than about a quarter of the rounds
  // qualified, the comparison above would prove little.
  EXPECT_GT(short_form, size_t{50000});
}

}  // namespace
}  // namespace vostrel
