// Words and lines from characters, in every reading direction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "arena/page_arena.h"
#include "layout/table/word_extraction.h"
#include "table/page_chars.h"
#include "table/table_support.h"

namespace vostrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

using Chars = PageChars;
using Words = std::vector<std::string>;


TEST(CharBeginsNewWordTest, BreaksInEveryDirection) {
  struct Case {
    TextDir dir;
    CharObj prev, curr;
    bool breaks;
  };
  const CharObj p = char_box(10, 10, 20, 20);
  const Case cases[] = {
      {TextDir::Ltr, p, char_box(23, 10, 30, 20), false},       // x0 == prev.x1 + 3 joins
      {TextDir::Ltr, p, char_box(23.0001, 10, 30, 20), true},   // just past it
      {TextDir::Ltr, p, char_box(9, 10, 15, 20), true},         // a step back, overlapping
      {TextDir::Ltr, p, char_box(10, 10, 15, 20), false},       // same start
      {TextDir::Ltr, p, char_box(20, 13, 25, 23), false},       // top moves by the tolerance
      {TextDir::Ltr, p, char_box(20, 13.0001, 25, 23), true},
      {TextDir::Ltr, p, char_box(kNaN, kNaN, 25, 23), false},   // NaN never breaks
      {TextDir::Rtl, p, char_box(2, 10, 7, 20), false},         // x1 == prev.x0 - 3
      {TextDir::Rtl, p, char_box(2, 10, 6.9999, 20), true},
      {TextDir::Rtl, p, char_box(15, 10, 21, 20), true},        // x1 > prev.x1 steps back
      {TextDir::Rtl, p, char_box(5, 6.5, 10, 16.5), true},      // across: top by 3.5
      {TextDir::Ttb, p, char_box(10, 23, 20, 30), false},       // top == prev.bottom + 3
      {TextDir::Ttb, p, char_box(10, 23.0001, 20, 30), true},
      {TextDir::Ttb, p, char_box(10, 9, 20, 15), true},         // top < prev.top
      {TextDir::Ttb, p, char_box(13, 20, 23, 30), false},       // x0 moves by the tolerance
      {TextDir::Ttb, p, char_box(13.5, 20, 23, 30), true},
      {TextDir::Btt, p, char_box(10, 2, 20, 7), false},         // bottom == prev.top - 3
      {TextDir::Btt, p, char_box(10, 2, 20, 6.9999), true},
      {TextDir::Btt, p, char_box(10, 12, 20, 21), true},        // bottom > prev.bottom
      {TextDir::Btt, p, char_box(6.5, 0, 16.5, 10), true},      // across: x0 by 3.5
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::char_begins_new_word(c.prev, c.curr, c.dir, 3, 3), c.breaks)
        << static_cast<int>(c.dir) << " " << c.curr.x0 << "," << c.curr.top;
  }
}

TEST(ExtractWordsTest, UprightDirections) {
  Chars c;
  c.row("ab", 0, 0).add(" ", 10, 0, 15, 10).row("cd", 15, 0).row("ef", 0, 30);
  EXPECT_EQ(c.words(), (Words{"ab", "cd", "ef"}));

  TextSettings rtl;
  rtl.horizontal_ltr = false;  // read by -x1, split with the right-to-left tests
  EXPECT_EQ(c.words(rtl), (Words{"dc", "ba", "fe"}));
  for (const WordObj& w : text::extract_words(c.chars, rtl, c.arena)) EXPECT_EQ(w.direction, TextDir::Rtl);

  TextSettings btt;
  btt.line_dir = TextDir::Btt;  // lines bottom first
  EXPECT_EQ(c.words(btt), (Words{"ef", "ab", "cd"}));

  // Lines as columns: characters stacked top to bottom, columns left to right.
  Chars col;
  col.add("x", 30, 0, 35, 10).add("y", 30, 10, 35, 20).add("p", 0, 0, 5, 10).add("q", 0, 10, 5, 20);
  TextSettings columns;
  columns.line_dir = TextDir::Ltr;
  columns.char_dir = TextDir::Ttb;
  EXPECT_EQ(col.words(columns), (Words{"pq", "xy"}));
  columns.line_dir = TextDir::Rtl;
  columns.char_dir = TextDir::Btt;
  EXPECT_EQ(col.words(columns), (Words{"yx", "qp"}));
}

TEST(ExtractWordsTest, RotatedDirections) {
  Chars c;
  c.column("ab", 100, 0).column("cd", 40, 0);
  // Defaults: columns clustered on x0 and ordered left to right (char_dir),
  // characters read top to bottom (line_dir).
  EXPECT_EQ(c.words(), (Words{"cd", "ab"}));
  for (const WordObj& w : text::extract_words(c.chars, {}, c.arena)) {
    EXPECT_EQ(w.direction, TextDir::Ttb);
    EXPECT_FALSE(w.upright);
  }
  TextSettings up;
  up.vertical_ttb = false;  // read by -(top + height)
  EXPECT_EQ(c.words(up), (Words{"dc", "ba"}));
  TextSettings explicit_dirs;
  explicit_dirs.line_dir_rotated = TextDir::Rtl;
  explicit_dirs.char_dir_rotated = TextDir::Btt;
  EXPECT_EQ(c.words(explicit_dirs), (Words{"ba", "dc"}));
  // Bottom to top orders by -(top + height), not by -bottom.
  Chars odd;
  odd.column("pq", 0, 0);
  odd.chars[0].height = 20;
  EXPECT_EQ(odd.words(up), (Words{"p", "q"}));
  // The fallbacks read the settings as they stand.
  TextSettings fallback;
  fallback.char_dir = TextDir::Rtl;
  fallback.line_dir = TextDir::Btt;
  EXPECT_EQ(c.words(fallback), (Words{"ba", "dc"}));
  EXPECT_EQ(text::get_char_dir(false, fallback), TextDir::Btt);
  EXPECT_EQ(text::get_char_dir(true, fallback), TextDir::Rtl);
}

TEST(ExtractWordsTest, UprightGroupFirstAndGroupsApart) {
  Chars c;
  c.column("vu", 0, 0).row("hi", 50, 100).column("w", 200, 0);
  EXPECT_EQ(c.words(), (Words{"hi", "vu", "w"}));
}

TEST(ExtractWordsTest, LineClusteringChainsAndSortsByCharacterKey) {
  Chars c;
  // Tops 0, 2.5 and 5.5 chain into one line (each within 3 of the previous);
  // the characters are then read by x0 whatever their input order.
  c.add("c", 10, 5.5, 15, 15.5).add("a", 0, 0, 5, 10).add("b", 5, 2.5, 10, 12.5);
  EXPECT_EQ(c.words(), (Words{"abc"}));
  TextSettings tight;
  tight.y_tolerance = 2;
  EXPECT_EQ(c.words(tight), (Words{"a", "b", "c"}));
}

TEST(ExtractWordsTest, ToleranceRatios) {
  Chars c;
  c.add("a", 0, 0, 5, 10, true, 10).add("b", 9, 0, 14, 10, true, 10).add("c", 20, 0, 25, 10, true, 10);
  TextSettings s;
  s.x_tolerance = 0;
  s.x_tolerance_ratio = 0.5;  // 0.5 x size 10 = 5: gap 4 joins, gap 6 breaks
  EXPECT_EQ(c.words(s), (Words{"ab", "c"}));
  // Line clustering keeps y_tolerance: tops 0 and 4 are two lines at 3,
  // whatever tolerance the ratio gives the break test.
  Chars d;
  d.add("a", 0, 0, 5, 10).add("b", 5, 4, 10, 14);
  TextSettings r;
  r.y_tolerance_ratio = 1.0;
  EXPECT_EQ(d.words(r), (Words{"a", "b"}));
  r.y_tolerance = 5;  // one line now, but the break test's y tolerance is 0.1 x 10
  r.y_tolerance_ratio = 0.1;
  EXPECT_EQ(d.words(r), (Words{"a", "b"}));
  r.y_tolerance_ratio.reset();
  EXPECT_EQ(d.words(r), (Words{"ab"}));
}

TEST(ExtractWordsTest, BlanksEmptyTextsAndPunctuation) {
  Chars c;
  c.row("ab", 0, 0).add("\xC2\xA0", 10, 0, 15, 10).row("cd", 15, 0);
  EXPECT_EQ(c.words(), (Words{"ab", "cd"}));
  TextSettings keep;
  keep.keep_blank_chars = true;
  EXPECT_EQ(c.words(keep), (Words{"ab\xC2\xA0" "cd"}));

  Chars e;
  e.row("a", 0, 0).add("", 5, 0, 10, 10).row("b", 10, 0);
  EXPECT_EQ(e.words(), (Words{"a", "b"}));
  EXPECT_EQ(e.words(keep), (Words{"a", "", "b"}));

  Chars p;
  p.row("a,b", 0, 0).add(";,", 15, 0, 20, 10).row("x;", 20, 0);
  TextSettings split;
  split.split_at_punctuation = ",;";
  EXPECT_EQ(p.words(split), (Words{"a", ",", "b;,x", ";"}));
  EXPECT_EQ(p.words(), (Words{"a,b;,x;"}));
}

TEST(ExtractWordsTest, Ligatures) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"\xEF\xAC\x80", "ff"},  {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"},
      {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"},
      {"\xEF\xAC\x86", "st"},  {"x\xEF\xAC\x81", "x\xEF\xAC\x81"},  // only a whole text
      {"\xEF\xAC\x87", "\xEF\xAC\x87"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::expand_ligature(c.text, true), c.expanded);
    EXPECT_EQ(text::expand_ligature(c.text, false), c.text);
  }
  Chars w;
  w.row("o", 0, 0).add("\xEF\xAC\x83", 5, 0, 10, 10).row("ce", 10, 0);
  EXPECT_EQ(w.words(), (Words{"office"}));
  TextSettings keep;
  keep.expand_ligatures = false;
  EXPECT_EQ(w.words(keep), (Words{"o\xEF\xAC\x83" "ce"}));
}

TEST(ExtractWordsTest, TextFlowKeepsInputOrder) {
  Chars c;
  c.row("b", 5, 0).row("a", 0, 0).row("z", 0, 50);
  EXPECT_EQ(c.words(), (Words{"ab", "z"}));
  TextSettings flow;
  flow.use_text_flow = true;  // a steps back from b; z leaves the line
  EXPECT_EQ(c.words(flow), (Words{"b", "a", "z"}));
  // Split in char_dir as set, while the word's direction follows the rotation rules.
  flow.horizontal_ltr = false;
  const auto w = text::extract_words(c.chars, flow, c.arena);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].direction, TextDir::Rtl);
}

TEST(ExtractWordsTest, WordFields) {
  Chars c;
  // The first character in reading order is b (x0 0) although a is higher.
  c.add("a", 5, 8, 10, 19).add("b", 0, 10, 5, 20);
  c.chars[0].doctop = 900;
  c.chars[1].doctop = 110;
  const auto w = text::extract_words(c.chars, {}, c.arena);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], (WordObj{"ba", 0, 10, 8, 20, 108, 10, 12, true, TextDir::Ltr}));
  EXPECT_TRUE(text::extract_words({}, {}, c.arena).empty());
  EXPECT_TRUE(text::iter_chars_to_words({}, TextDir::Ltr, {}, c.arena).empty());

  const auto map = text::extract_word_map(std::vector<const CharObj*>{&c.chars[0], &c.chars[1]}, {},
                                          c.arena);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0].second, (std::vector<const CharObj*>{&c.chars[1], &c.chars[0]}));
}

TEST(ExtractWordsTest, BidiDefaultStep) {
  Chars c;
  c.add("\xD7\x90", 0, 0, 5, 10).add("\xD7\x91", 5, 0, 10, 10);  // alef, bet
  EXPECT_EQ(c.words(), (Words{"\xD7\x91\xD7\x90"}));  // visual order
  TextSettings other;
  other.char_dir = TextDir::Rtl;  // read right to left, no reordering
  EXPECT_EQ(c.words(other), (Words{"\xD7\x91\xD7\x90"}));
  other.char_dir = TextDir::Ltr;
  other.horizontal_ltr = false;
  EXPECT_EQ(c.words(other), (Words{"\xD7\x91\xD7\x90"}));
  other.horizontal_ltr = true;
  other.line_dir = TextDir::Btt;
  EXPECT_EQ(c.words(other), (Words{"\xD7\x90\xD7\x91"}));
}

TEST(ExtractWordsTest, HostileCoordinatesFinish) {
  Chars c;
  const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, -0.0, 5e-324};
  for (double a : values) {
    for (double b : values) c.add("x", a, b, b, a, (a < b));
  }
  const auto w = text::extract_words(c.chars, {}, c.arena);
  std::size_t letters = 0;
  for (const WordObj& word : w) letters += word.text.size();
  EXPECT_EQ(letters, c.chars.size());
  TextSettings flow;
  flow.use_text_flow = true;
  flow.x_tolerance_ratio = kNaN;
  EXPECT_FALSE(text::extract_words(c.chars, flow, c.arena).empty());
}

TEST(ExtractWordsTest, HundredThousandCharactersOnOneLine) {
  Chars c;
  for (int i = 0; i < 100000; ++i) {
    // Pairs of touching characters, pairs 10 apart; every tenth one NaN.
    const double x = (i / 2) * 20.0 + (i % 2) * 5.0;
    c.add(i % 2 ? "b" : "a", i % 10 == 9 ? kNaN : x, 0, x + 5, 10);
  }
  const auto w = text::extract_words(c.chars, {}, c.arena);
  EXPECT_GE(w.size(), 45000u);
  EXPECT_LE(w.size(), 55000u);
}

}  // namespace
}  // namespace vostrel
