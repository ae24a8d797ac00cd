// Rows of a table and the text of its cells, plain and laid out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "layout/table/cell_text.h"
#include "layout/table/layout_text.h"
#include "layout/table/table.h"
#include "table/page_chars.h"
#include "table/table_support.h"

namespace vostrel {
namespace {

const double kNaN = std::nan("");
using Slots = std::vector<std::optional<BBox>>;
using Texts = std::vector<std::optional<std::string>>;
const std::nullopt_t None = std::nullopt;

std::vector<Slots> rows_of(const std::vector<BBox>& cells) {
  std::vector<Slots> out;
  for (const CellGroup& g : Table{cells}.rows()) out.push_back(g.cells);
  return out;
}

TEST(TableRowsTest, SlotsPerDistinctLeftEdge) {
  const BBox a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{20, 0, 30, 10}, wide{0, 10, 20, 20}, d{20, 10, 30, 20};
  struct Case {
    const char* name;
    std::vector<BBox> cells;
    std::vector<Slots> expected;
  };
  const Case cases[] = {
      {"no cells", {}, {}},
      {"a merged cell leaves its neighbour's slot absent", {d, wide, c, b, a},
       {{a, b, c}, {wide, None, d}}},
      {"left edges 1e-9 apart are two columns", {{0, 0, 10, 10}, {1e-9, 10, 10, 20}},
       {{BBox{0, 0, 10, 10}, None}, {None, BBox{1e-9, 10, 10, 20}}}},
      {"tops 1e-9 apart are two rows", {{0, 0, 10, 10}, {10, 1e-9, 20, 10}},
       {{BBox{0, 0, 10, 10}, None}, {None, BBox{10, 1e-9, 20, 10}}}},
      {"tops chained within 2^-52 are one row",
       {{0, 0, 1, 1}, {1, 1e-16, 2, 1}, {2, 2e-16, 3, 1}, {3, 3e-16, 4, 1}},
       {{BBox{0, 0, 1, 1}, BBox{1, 1e-16, 2, 1}, BBox{2, 2e-16, 3, 1}, BBox{3, 3e-16, 4, 1}}}},
      {"-0.0 and +0.0 are one column", {{-0.0, 0, 10, 10}, {0.0, 10, 10, 20}},
       {{BBox{-0.0, 0, 10, 10}}, {BBox{0.0, 10, 10, 20}}}},
      {"a later cell at the same left edge replaces an earlier one", {{0, 0, 10, 10}, {0, 0, 5, 5}},
       {{BBox{0, 0, 5, 5}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_of(c.cells), c.expected) << c.name;
}

TEST(TableExtractTest, CellTextsAndAbsentSlots) {
  PageChars p;
  p.row("ab", 1, 0).row("cd", 12, 0).row("ef", 22, 0);  // one word per top cell
  p.row("gh", 1, 12).row("ij", 22, 12);                 // the merged cell and the last one
  const Table merged{{{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {0, 10, 20, 20}, {20, 10, 30, 20}}};
  EXPECT_EQ(merged.extract(p.chars, {}, p.arena),
            (TableRows{{"ab", "cd", "ef"}, {"gh", None, "ij"}}));

  // No characters: every present slot is the empty text; a blank cell too.
  PageChars blank;
  blank.add(" ", 1, 1, 4, 9);
  const Table grid{{{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}}};
  EXPECT_EQ(grid.extract(blank.chars, {}, blank.arena), (TableRows{{"", ""}, {"", ""}}));
  TextSettings layout;
  layout.layout = true;
  EXPECT_EQ(grid.extract(blank.chars, layout, blank.arena), (TableRows{{"", ""}, {"", ""}}));
}

// All the characters of `p` as one cell's text.
std::string cell_text(const PageChars& p, const TextSettings& s = {}) {
  std::vector<table::CharId> ids;
  for (std::size_t i = 0; i < p.chars.size(); ++i) ids.push_back(table::CharId{i});
  return text::extract_text_from_char_ids(p.chars, ids, s, p.arena);
}

TextSettings dirs(TextDir line, TextDir chr) {
  TextSettings s;
  s.line_dir = line;
  s.char_dir = chr;
  return s;
}

TEST(PlainCellTextTest, LinesAndWordsInEveryDirection) {
  PageChars lines;  // two words on a line, one word below
  lines.row("ab", 0, 0).row("cd", 20, 0).row("ef", 0, 20);
  EXPECT_EQ(cell_text(lines), "ab cd\nef");
  // Bottom-to-top lines are gathered bottom first (by -bottom) and rendered
  // reversed, so they read in page order as right-to-left characters do.
  // Clustering on bottoms tells apart lines whose tops alone would merge.
  EXPECT_EQ(cell_text(lines, dirs(TextDir::Btt, TextDir::Ltr)), "ab cd\nef");
  PageChars bottoms;
  bottoms.add("a", 0, 0, 5, 10).add("b", 20, 1, 25, 15);
  EXPECT_EQ(cell_text(bottoms), "a b");
  EXPECT_EQ(cell_text(bottoms, dirs(TextDir::Btt, TextDir::Ltr)), "a\nb");
  // Right to left: words by -x1 and read right to left, then each line
  // reversed, so left-to-right letters come back as they were.
  EXPECT_EQ(cell_text(lines, dirs(TextDir::Ttb, TextDir::Rtl)), "ab cd\nef");

  PageChars columns;  // upright letters read down in columns
  columns.add("a", 0, 0, 5, 10).add("b", 0, 10, 5, 20).add("c", 20, 0, 25, 10);
  EXPECT_EQ(cell_text(columns, dirs(TextDir::Ltr, TextDir::Ttb)), "ac\nb ");
  EXPECT_EQ(cell_text(columns, dirs(TextDir::Rtl, TextDir::Ttb)), "ac\nb ");

  PageChars empty;
  EXPECT_EQ(cell_text(empty), "");
  PageChars blanks;
  blanks.add(" ", 0, 0, 5, 10).add("\t", 5, 0, 10, 10);
  EXPECT_EQ(cell_text(blanks), "");
}

TEST(PlainCellTextTest, RightToLeftRuns) {
  const char* alef = "\xD7\x90";
  const char* bet = "\xD7\x91";
  PageChars mixed;  // A B then Hebrew alef, bet, left to right on the page
  mixed.add("A", 0, 0, 5, 10).add("B", 10, 0, 15, 10).add(alef, 20, 0, 25, 10).add(bet, 30, 0, 35, 10);
  EXPECT_EQ(cell_text(mixed), std::string(bet) + " " + alef + " A B");
  // Read right to left, the runs are not reordered.
  EXPECT_EQ(cell_text(mixed, dirs(TextDir::Ttb, TextDir::Rtl)), std::string("A B ") + alef + " " + bet);

  PageChars number;  // alef, 12, bet
  number.add(alef, 0, 0, 5, 10).row("12", 10, 0).add(bet, 30, 0, 35, 10);
  EXPECT_EQ(cell_text(number), std::string(bet) + " 12 " + alef);
}

TEST(PlainCellTextTest, WordClasses) {
  struct Case {
    const char* text;
    text::WordBidiClass cls;
  };
  const Case cases[] = {
      {"abc", text::WordBidiClass::Ltr},       {"12", text::WordBidiClass::Neutral},
      {"(1)", text::WordBidiClass::Neutral},   {"\xD7\x90" "1", text::WordBidiClass::Rtl},
      {"\xD8\xA8", text::WordBidiClass::Rtl},  {"\xCE\xB1", text::WordBidiClass::Ltr},  // Greek alpha
      {"\xE4\xB8\xAD", text::WordBidiClass::Ltr},  // a CJK ideograph is alphabetic
      {"", text::WordBidiClass::Neutral},
  };
  for (const Case& c : cases) EXPECT_EQ(text::word_bidi_class(c.text), c.cls) << c.text;
  EXPECT_TRUE(text::contains_rtl_script("x\xF0\x9E\xB8\x80"));  // U+1EE00
  EXPECT_FALSE(text::contains_rtl_script("x\xDF\xBF"));         // U+07FF, NKo
}

TEST(PlainCellTextTest, TextMapRendering) {
  struct Case {
    std::vector<std::string> lines;
    TextDir line, chr;
    std::string expected;
  };
  const Case cases[] = {
      {{"ab", "c"}, TextDir::Ttb, TextDir::Ltr, "ab\nc"},
      {{"ab", "c"}, TextDir::Btt, TextDir::Ltr, "c\nab"},
      {{"ab", "c"}, TextDir::Ttb, TextDir::Rtl, "ba\nc"},
      {{"ab", "c"}, TextDir::Btt, TextDir::Rtl, "c\nba"},
      {{"ab", "c"}, TextDir::Ltr, TextDir::Ttb, "ac\nb "},
      {{"ab", "c"}, TextDir::Ltr, TextDir::Btt, "a \nbc"},
      {{"ab", "c"}, TextDir::Rtl, TextDir::Ttb, "ca\n b"},
      {{"ab", "c"}, TextDir::Rtl, TextDir::Btt, " a\ncb"},
      {{"ab", "c"}, TextDir::Ltr, TextDir::Rtl, "bc\na "},
      {{"a\xC3\xA9"}, TextDir::Ttb, TextDir::Rtl, "\xC3\xA9" "a"},  // characters, not bytes
      {{}, TextDir::Ltr, TextDir::Ttb, ""},
      {{"", ""}, TextDir::Ltr, TextDir::Ttb, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::textmap_to_string(c.lines, c.line, c.chr), c.expected) << c.expected;
}

std::string layout_text(const PageChars& p, const BBox& cell, TextSettings s = {}) {
  std::vector<const CharObj*> refs;
  for (const CharObj& c : p.chars) refs.push_back(&c);
  return text::extract_text_layout_refs(refs, s, cell, p.arena);
}

TEST(LayoutCellTextTest, WordsOnTheGrid) {
  const BBox cell{0, 0, 72.5, 26};  // 10 columns, 2 rows
  const std::string row(10, ' ');
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::pair<double, double>>> words;  // text at (x0, top)
    BBox cell;
    TextSettings settings;
    std::string expected;
  };
  const TextSettings btt = dirs(TextDir::Btt, TextDir::Ltr);
  const TextSettings rtl = dirs(TextDir::Ttb, TextDir::Rtl);
  const Case cases[] = {
      {"at the origin: padded, the last newline removed", {{"ab", {0, 0}}}, cell, {}, "ab        "},
      {"two columns in", {{"ab", {14.5, 0}}}, cell, {}, "  ab      "},
      {"1.5 columns round away from zero", {{"ab", {10.875, 0}}}, cell, {}, "  ab      "},
      {"one row down: a blank row first", {{"ab", {0, 13}}}, cell, {}, row + "\nab        "},
      {"a second line two rows down", {{"ab", {0, 0}}, {"cd", {0, 26}}}, BBox{0, 0, 72.5, 52}, {},
       "ab        \n" + row + "\ncd        "},
      {"blank rows fill the height", {{"ab", {0, 0}}}, BBox{0, 0, 72.5, 52}, {},
       "ab        \n" + row + "\n" + row},
      {"close words keep one space", {{"ab", {0, 0}}, {"cd", {14, 0}}}, cell, {}, "ab cd     "},
      {"too narrow for a column: no padding or blank rows", {{"a", {0, 0}}, {"b", {0, 26}}},
       BBox{0, 0, 3, 52}, {}, "a\n\nb"},
      {"too low for a row: no final step", {{"ab", {0, 0}}}, BBox{0, 0, 72.5, 6}, {}, "ab        "},
      {"bottom to top: rows from the bottom", {{"ab", {0, 3}}}, cell, btt, row + "\nab        "},
      {"right to left: columns from the right", {{"ab", {50, 0}}}, cell, rtl, "  ba      "},
  };
  for (const Case& c : cases) {
    PageChars p;
    for (const auto& [text, at] : c.words) p.row(text, at.first, at.second);
    EXPECT_EQ(layout_text(p, c.cell, c.settings), c.expected) << c.name;
  }

  PageChars lig;
  lig.add("\xEF\xAC\x81", 0, 0, 5, 10);  // U+FB01
  EXPECT_EQ(layout_text(lig, cell), "fi        ");
  TextSettings keep;
  keep.expand_ligatures = false;
  EXPECT_EQ(layout_text(lig, cell, keep), "\xEF\xAC\x81         ");
}

TEST(LayoutCellTextTest, GridCountsRoundAndStayBounded) {
  struct Case {
    double v;
    int64_t n;
  };
  const Case cases[] = {{0.5, 1}, {-0.5, -1}, {2.5, 3}, {1.4999, 1}, {kNaN, 0},
                        {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
  for (const Case& c : cases) EXPECT_EQ(text::layout_count(c.v), c.n) << c.v;

  // A cell drawn with rules at 1e300 asks for astronomically many columns
  // and rows; the grid stops at a size no real page reaches.
  PageChars p;
  p.row("ab", 0, 0).row("cd", 0, 1e299);
  const std::string out = layout_text(p, BBox{0, 0, 1e300, 1e300});
  EXPECT_LT(out.size(), 3u * 2048 * 2048);
  EXPECT_EQ(out.substr(0, 3), "ab ");
}

}  // namespace
}  // namespace vostrel
