/*
 * Checks how a font's character widths are found, from parsing the width arrays to the scaled
 * advance that char_width() returns. Array and dictionary text goes through the parsers, and
 * parsed widths are compared as whole maps, so an extra entry fails as surely as a missing one.
 * The built-in metrics are tested as a table of their own and then as the fallback for characters
 * the dictionary gives no width. The tests share no state, and the last one ties the scale of
 * these numbers to a Type3 font's matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "font/font_metrics.h"
#include "font/pdf_cid_font.h"
#include "font/widths.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

using test::dict;
using test::obj;
using M = std::map<uint32_t, double>;

// The text must parse to an array. Copying the result into a std::map makes it comparable with a
// literal whatever container get_widths() returns, and a null resolver leaves references
// unresolved.
M widths_of(std::string_view array_text, const ObjectResolver* resolver = nullptr) {
  PDFObject a = obj(array_text);
  auto w = get_widths(*a.array_if(), resolver);
  return M(w.begin(), w.end());
}

// The array mixes two forms: a start followed by a list, and a triple of first, last and width.
// Numbers wait until a form is complete, so in [1 2 [500]] the list takes 2 as its start and 1 is
// dropped, and the lone pair [1 2] gives nothing. A string or reference between the numbers of a
// triple is passed over, whereas /x inside a list uses up its CID: 10 and 12 get widths, 11 gets
// none.
TEST(GetWidthsTest, Table) {
  struct Case {
    const char* w;
    // The complete result. A start saturates at 32 bits, but a list counts on modulo 2^32, so one
    // starting at 4294967295 continues with CIDs 0 and 1. A range ends at 65535 instead, which
    // leaves one starting at 4294967295 empty.
    M expect;
  } cases[] = {
      {"[1 [500 600] 5 7 300]", {{1, 500}, {2, 600}, {5, 300}, {6, 300}, {7, 300}}},
      {"[1 2 [500]]", {{2, 500}}},
      {"[[500]]", {}},
      {"[3 1 400]", {}},
      {"[-5 1 400]", {{0, 400}, {1, 400}}},
      {"[10 [500 /x 700]]", {{10, 500}, {12, 700}}},
      {"[1.9 2.2 250]", {{1, 250}, {2, 250}}},
      {"[1 (s) 3 300]", {{1, 300}, {2, 300}, {3, 300}}},
      {"[1 5 0 R 3 300]", {{1, 300}, {2, 300}, {3, 300}}},
      {"[1 2 100 2 [200]]", {{1, 100}, {2, 200}}},
      {"[1 2]", {}},
      {"[4294967294 4294967295 [7 8 9]]", {{4294967295u, 7}, {0, 8}, {1, 9}}},
      {"[4294967295 99999999999 1]", {}},
      {"[65534 4294967295 1]", {{65534, 1}, {65535, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(widths_of(c.w), c.expect) << c.w;
}

TEST(GetWidthsTest, ResolverReplacesReferences) {
  ObjectResolver r = [](const PDFObjRef& ref) -> PDFObjectPtr {
    // Object 9 stands for the integer 2; other references resolve to null.
    if (ref.objid == 9) return std::make_shared<const PDFObject>(PDFObject::make_int(2));
    return nullptr;
  };
  // With the reference read as 2, the triple is 1, 2, 300.
  EXPECT_EQ(widths_of("[1 9 0 R 300]", &r), (M{{1, 300}, {2, 300}}));
  // A reference that resolves to null is passed over as if there were no resolver, which leaves
  // the triple 1, 3, 300.
  EXPECT_EQ(widths_of("[1 8 0 R 3 300]", &r), (M{{1, 300}, {2, 300}, {3, 300}}));
}

TEST(GetWidthsTest, HugeRangeIsBounded) {
  // A range stops at the last CID; sixteen full ranges spend the array's
  // budget, so the seventeenth adds nothing.
  std::string text = "[";
  // Cut at the last CID, each range covers 65536 CIDs, so sixteen of them make 16 * 65536 =
  // 1048576 assignments. The budget counts these, not distinct keys, since the ranges fill the
  // same keys again and again.
  for (int i = 0; i < 16; ++i) text += "0 4294967295 500 ";
  text += "0 4294967295 600]";
  auto w = widths_of(text);
  EXPECT_EQ(w.size(), size_t{kMaxCid} + 1);
  // A later entry normally replaces an earlier one, so 500 rather than 600 shows that the
  // seventeenth range was not applied.
  EXPECT_EQ(w.at(0), 500);
  EXPECT_EQ(w.at(65535), 500);
  EXPECT_EQ(w.count(65536), 0u);
}

// Converting a NaN or an out-of-range double to an unsigned integer is undefined in C++, so such
// values need handling before the cast: NaN and negatives become 0, large values the 32-bit
// maximum, and the rest lose their fraction.
TEST(GetWidthsTest, CidSaturation) {
  EXPECT_EQ(cid_of_number(NAN), 0u);
  EXPECT_EQ(cid_of_number(-1), 0u);
  EXPECT_EQ(cid_of_number(1e300), 4294967295u);
  EXPECT_EQ(cid_of_number(7.99), 7u);
}

TEST(FontWidthsTest, WidthsArrayAndDefaults) {
  // Unwraps parsed values with *v, so every entry that comes from these specs must hold a value.
  auto table = [](const char* spec) {
    auto w = PDFCIDFont::parse_widths(dict(spec));
    std::map<uint32_t, double> out;
    for (const auto& [k, v] : w) out[k] = *v;
    return out;
  };
  EXPECT_EQ(table("<< /Widths [500 600] /FirstChar 32 >>"), (M{{32, 500}, {33, 600}}));
  // The real number 32.0 is not accepted as /FirstChar, so the codes start at 0.
  EXPECT_EQ(table("<< /Widths [500 600] /FirstChar 32.0 >>"), (M{{0, 500}, {1, 600}}));
  // The unresolved reference keeps its place in the array: code 11 has no width and 700 still
  // belongs to 12.
  EXPECT_EQ(table("<< /Widths [500 1 0 R 700] /FirstChar 10 >>"), (M{{10, 500}, {12, 700}}));
  // /W wins over /Widths as soon as it yields a width; the next case has a /W that yields none,
  // and /Widths is used.
  EXPECT_EQ(table("<< /W [1 [250]] /Widths [500 600] /FirstChar 32 >>"), (M{{1, 250}}));
  EXPECT_EQ(table("<< /W [[250]] /Widths [500] /FirstChar 32 >>"), (M{{32, 500}}));
  // Here -1 wraps to 4294967295, unlike in get_widths(), where a negative CID becomes 0.
  EXPECT_EQ(table("<< /Widths [500] /FirstChar -1 >>"), (M{{4294967295u, 500}}));

  // An explicit 0 is a real width and must not be taken for a missing entry.
  EXPECT_EQ(PDFCIDFont::get_default_width(dict("<< /DW 0 >>"), false), 0);
  EXPECT_EQ(PDFCIDFont::get_default_width(dict("<< /DW /x >>"), false), 1000);
  EXPECT_EQ(PDFCIDFont::get_default_width(dict("<< >>"), true), -1000);
  EXPECT_EQ(PDFCIDFont::get_default_width(dict("<< /DW2 [900 -900] >>"), true), -900);
  // A bad first element does not spoil the advance in the second, but with the second one absent
  // the advance falls back to -1000.
  EXPECT_EQ(PDFCIDFont::get_default_width(dict("<< /DW2 [/x -900] >>"), true), -900);
  EXPECT_EQ(PDFCIDFont::get_default_width(dict("<< /DW2 [900] >>"), true), -1000);

  using D = VerticalDisp;
  // Horizontal fonts ignore /DW2. In vertical mode its first element replaces the default 880,
  // whatever the second one holds.
  EXPECT_EQ(PDFCIDFont::parse_vertical_disps(dict("<< /DW2 [900 -900] >>"), false).first, (D{std::nullopt, 0}));
  EXPECT_EQ(PDFCIDFont::parse_vertical_disps(dict("<< >>"), true).first, (D{std::nullopt, 880}));
  EXPECT_EQ(PDFCIDFont::parse_vertical_disps(dict("<< /DW2 [900 -900] >>"), true).first, (D{std::nullopt, 900}));
  EXPECT_EQ(PDFCIDFont::parse_vertical_disps(dict("<< /DW2 [/x -900] >>"), true).first, (D{std::nullopt, 880}));
  EXPECT_EQ(PDFCIDFont::parse_vertical_disps(dict("<< /DW2 [700 /x] >>"), true).first, (D{std::nullopt, 700}));
}

TEST(FontMetricsTest, TellingRows) {
  struct Case {
    const char* font;
    uint32_t ch;
    uint32_t width;
  } cases[] = {
      {"Helvetica", 0x20, 278},     {"Helvetica", 'A', 667},        {"Helvetica", 'a', 556},
      {"Helvetica", 'i', 222},      {"Helvetica", 0x40, 1015},      {"Helvetica", 0x2014, 1000},
      {"Helvetica", 0xFB01, 500},   {"Helvetica-Bold", 'A', 722},   {"Helvetica-Bold", 'i', 278},
      {"Helvetica-Bold", 0x40, 975}, {"Times-Roman", 0x20, 250},    {"Times-Roman", 'A', 722},
      {"Times-Roman", 'a', 444},    {"Times-Roman", 0x40, 921},     {"Times-Italic", 'A', 611},
      {"Times-Italic", 0x2014, 889}, {"Symbol", 0x20, 250},         {"Symbol", 0x3B1, 631},
      {"Symbol", 0x20AC, 750},      {"ZapfDingbats", 1, 974},       {"ZapfDingbats", 0x20, 790},
      {"ZapfDingbats", 0x41, 689},  {"Courier-BoldOblique", 'W', 600},
  };
  for (const auto& c : cases) {
    const FontMetrics* m = get_font_metrics(c.font);
    // These two checks end the test on failure because the code after them dereferences m, and
    // at() throws for an absent key.
    ASSERT_NE(m, nullptr) << c.font;
    ASSERT_TRUE(m->widths->count(c.ch)) << c.font << " " << c.ch;
    EXPECT_EQ(m->widths->at(c.ch), c.width) << c.font << " " << c.ch;
  }
}

TEST(FontMetricsTest, TableShape) {
  const auto& t = FONT_METRICS();
  // This counts names, not distinct tables: aliases such as "Arial,Bold" have entries of their
  // own.
  EXPECT_EQ(t.size(), 26u);
  struct Set {
    const char* font;
    size_t count;
  } sets[] = {{"Courier", 314}, {"Helvetica", 314}, {"Helvetica-Bold", 314}, {"Times-Roman", 314},
              {"Times-Bold", 314}, {"Times-Italic", 314}, {"Times-BoldItalic", 314}, {"Symbol", 190},
              {"ZapfDingbats", 201}};
  for (const auto& s : sets) EXPECT_EQ(get_font_metrics(s.font)->widths->size(), s.count) << s.font;
  for (const auto& [name, m] : t) {
    // The search matches anywhere in the name, so each style or alias containing "Courier" is held
    // to the fixed width of 600.
    if (name.find("Courier") == std::string::npos) continue;
    for (const auto& [ch, w] : *m.widths) EXPECT_EQ(w, 600u);
  }
  const FontMetrics* z = get_font_metrics("ZapfDingbats");
  for (uint32_t absent : {80u, 113u, 116u, 0xCFu}) EXPECT_EQ(z->widths->count(absent), 0u);
  EXPECT_EQ(*get_font_metrics("Arial,Bold")->widths, *get_font_metrics("Helvetica-Bold")->widths);
  // Here widths is compared without dereferencing, so the alias must refer to the same table and
  // not merely to an equal one.
  EXPECT_EQ(get_font_metrics("TimesNewRoman,BoldItalic")->widths, get_font_metrics("Times-BoldItalic")->widths);
  EXPECT_EQ(get_font_metrics("Courier")->ascent, 627);
  EXPECT_EQ(get_font_metrics("Times-Roman")->descent, -217);
  EXPECT_EQ(get_font_metrics("Symbol")->ascent, 0);
  // Lookup is by exact name: case matters, and a subset prefix such as "ABCDEF+" is not stripped.
  EXPECT_EQ(get_font_metrics("arial"), nullptr);
  EXPECT_EQ(get_font_metrics("ABCDEF+Helvetica"), nullptr);
}

TEST(FontWidthsTest, CharWidthFallsBackToBuiltInMetrics) {
  PDFCIDFont f = PDFCIDFont::create(dict("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"), std::nullopt);
  EXPECT_DOUBLE_EQ(f.char_width(65), 0.667);
  EXPECT_DOUBLE_EQ(f.char_width(0x2014), 1.0);
  EXPECT_DOUBLE_EQ(f.char_width(0xD800), 1.0);  // default width
  EXPECT_EQ(f.char_width(65), 667 * 0.001);      // a product, not a quotient

  // The prefixed name finds no built-in metrics, so the width is the default 1000 * 0.001 = 1.0.
  PDFCIDFont tagged = PDFCIDFont::create(dict("<< /BaseFont /ABCDEF+Helvetica >>"), std::nullopt);
  EXPECT_DOUBLE_EQ(tagged.char_width(65), 1.0);

  // Code 66 has a place in /Widths but no usable number. The built-in 667 is then preferred to
  // /DW, whose 0 would make the fallback visible.
  PDFCIDFont with_widths =
      PDFCIDFont::create(dict("<< /BaseFont /Helvetica /FirstChar 65 /Widths [100 /x] /DW 0 >>"), std::nullopt);
  EXPECT_DOUBLE_EQ(with_widths.char_width(65), 0.1);
  EXPECT_DOUBLE_EQ(with_widths.char_width(66), 0.667);  // no value: built-in metrics

  // With neither /Widths nor a known /BaseFont, /DW decides, and its 0 is kept.
  PDFCIDFont dw0 = PDFCIDFont::create(dict("<< /DW 0 >>"), std::nullopt);
  EXPECT_EQ(dw0.char_width(65), 0);
}

// A Type3 font's widths are in its own glyph space: |FontMatrix[0]| takes the
// place of 0.001 (and |FontMatrix[3]| for vertical metrics). Other fonts, and
// Type3 fonts whose matrix is unusable, keep thousandths.
TEST(FontWidthsTest, Type3WidthsFollowTheFontMatrix) {
  struct Case {
    const char* spec;
    double width_65;   // char_width(65), Widths [60] from 65
    double default_w;  // char_width(66), DW 500
  } cases[] = {
      {"/Subtype /Type3 /FontMatrix [1 0 0 -1 0 0]", 60, 500},
      {"/Subtype /Type3 /FontMatrix [0.01 0 0 -0.01 0 0]", 60 * 0.01, 500 * 0.01},
      {"/Subtype /Type3 /FontMatrix [-0.5 0 0 0.5 0 0]", 30, 250},  // mirrored: the size of the factor
      {"/Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0]", 60 * 0.001, 500 * 0.001},
      {"/Subtype /Type3", 60 * 0.001, 500 * 0.001},
      {"/Subtype /Type3 /FontMatrix [0 1 -1 0 0 0]", 60 * 0.001, 500 * 0.001},     // first element 0
      {"/Subtype /Type3 /FontMatrix [1 0 0 1 0]", 60 * 0.001, 500 * 0.001},        // five numbers
      {"/Subtype /Type3 /FontMatrix [1 0 0 1 0 /x]", 60 * 0.001, 500 * 0.001},     // not all numbers
      {"/Subtype /Type3 /FontMatrix 7 0 R", 60 * 0.001, 500 * 0.001},              // not followed here
      {"/Subtype /Type1 /FontMatrix [1 0 0 1 0 0]", 60 * 0.001, 500 * 0.001},      // other kinds untouched
      {"/Subtype /TrueType /FontMatrix [0.01 0 0 0.01 0 0]", 60 * 0.001, 500 * 0.001},
  };
  for (const auto& c : cases) {
    PDFCIDFont f = PDFCIDFont::create(
        dict(std::string("<< ") + c.spec + " /FirstChar 65 /Widths [60] /DW 500 >>"), std::nullopt);
    // Compared exactly, which is why the table spells its values as products instead of rounded
    // literals.
    EXPECT_EQ(f.char_width(65), c.width_65) << c.spec;
    EXPECT_EQ(f.char_width(66), c.default_w) << c.spec;
    // char_disp() must apply the same factor as char_width(). std::get throws if the font is not
    // horizontal.
    EXPECT_EQ(std::get<CharDispHorizontal>(f.char_disp(65)).advance, c.width_65) << c.spec;
  }
  // A huge or infinite element is no usable matrix either.
  PDFDict inf = dict("<< /Subtype /Type3 /FirstChar 65 /Widths [60] >>");
  // The infinite number is put in as an object because PDF number syntax has no way to write it.
  inf.insert_or_assign("FontMatrix", PDFObject::make_array({PDFObject::make_real(INFINITY), PDFObject::make_int(0),
                                                            PDFObject::make_int(0), PDFObject::make_int(1),
                                                            PDFObject::make_int(0), PDFObject::make_int(0)}));
  EXPECT_EQ(PDFCIDFont::create(inf, std::nullopt).char_width(65), 60 * 0.001);

  // Vertical writing: advances and displacements from FontMatrix[3], the
  // horizontal position from FontMatrix[0].
  PDFCIDFont v = PDFCIDFont::create(
      dict("<< /Subtype /Type3 /Encoding /Identity-V /FontMatrix [0.002 0 0 -0.01 0 0] /DW2 [800 -900] >>"),
      std::nullopt);
  // Must hold before the std::get below, which throws for a horizontal displacement.
  ASSERT_TRUE(v.is_vertical());
  // -900 * |-0.01| = -9: the sign comes from /DW2, not from the matrix.
  EXPECT_DOUBLE_EQ(v.char_width(65), -9.0);
  const auto disp = std::get<CharDispVertical>(v.char_disp(65));
  EXPECT_EQ(disp.vx, std::nullopt);
  // The position 800 * 0.01 = 8 is held as 8000, so that a caller applying the usual 0.001 arrives
  // at 8.
  EXPECT_DOUBLE_EQ(disp.vy * 0.001, 8.0);  // the caller's thousandths give glyph space through the matrix
}

}  // namespace
}  // namespace vostrel
