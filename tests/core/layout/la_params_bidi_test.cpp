#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "layout/bidi/bidi.h"
#include "layout/params/la_params.h"
#include "utils/icu_library.h"

namespace vostrel {
namespace {

TEST(LAParamsTest, DefaultsAndBoxesFlowRange) {
  const LAParams d;
  EXPECT_EQ(d.line_overlap, 0.5);
  EXPECT_EQ(d.char_margin, 2.0);
  EXPECT_EQ(d.line_margin, 0.5);
  EXPECT_EQ(d.word_margin, 0.1);
  EXPECT_EQ(d.boxes_flow, 0.5);
  EXPECT_FALSE(d.detect_vertical);
  EXPECT_FALSE(d.all_texts);

  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> flow;
    bool ok;
  } cases[] = {{1.0, true},        {-1.0, true},        {-0.0, true},        {0.25, true},
               {std::nullopt, true}, {1.0000001, false}, {-1.0000001, false}, {std::nan(""), false},
               {inf, false},       {-inf, false}};
  for (const auto& c : cases) {
    auto r = LAParams::create(0.5, 2.0, 0.5, 0.1, c.flow, false, false);
    EXPECT_EQ(r.ok(), c.ok) << (c.flow ? *c.flow : 99);
    if (!r.ok()) {
      EXPECT_EQ(r.error().kind(), PdfError::Kind::InvalidArgument);
      EXPECT_EQ(r.error().text(), "boxes_flow should be None, or a number between -1 and +1");
    }
  }
}

TEST(LAParamsTest, OtherValuesStoredUnchecked) {
  auto r = LAParams::create(-1, 0, std::nan(""), -0.5, std::nullopt, true, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->line_overlap, -1);
  EXPECT_EQ(r->char_margin, 0);
  EXPECT_TRUE(std::isnan(r->line_margin));
  EXPECT_EQ(r->word_margin, -0.5);
  EXPECT_FALSE(r->boxes_flow.has_value());
  EXPECT_TRUE(r->detect_vertical);
  EXPECT_TRUE(r->all_texts);
  EXPECT_EQ(*LAParams::create(0.1, 0.2, 0.3, 0.4, 0.5, true, false),
            *LAParams::create(0.1, 0.2, 0.3, 0.4, 0.5, true, false));
}

// Hebrew alef, bet, gimel; Arabic letters and presentation forms.
const std::string kH1 = "\u05D0", kH2 = "\u05D1", kH3 = "\u05D2";

TEST(BidiTest, EmptyAndLineFeeds) {
  EXPECT_EQ(bidi::reorder_text_per_line(""), "");
  EXPECT_EQ(bidi::normalize_presentation_forms_for_output(""), "");
  EXPECT_EQ(bidi::reorder_text_for_output(""), "");
  EXPECT_EQ(bidi::reorder_text_per_line("\n"), "\n");
  EXPECT_EQ(bidi::reorder_text_per_line("\n\n\n"), "\n\n\n");
  EXPECT_EQ(bidi::reorder_text_per_line("ab\ncd\n"), "ab\ncd\n");
}

TEST(BidiTest, ReordersRightToLeftRunsPerLine) {
  struct Case {
    std::string in, out;
  } cases[] = {
      // RTL paragraph: its first strong character is Hebrew.
      {kH1 + kH2 + kH3 + " abc", "abc " + kH3 + kH2 + kH1},
      // LTR paragraph: only the Hebrew letters change places.
      {"ab " + kH1 + kH2 + " cd", "ab " + kH2 + kH1 + " cd"},
      // Each line has its own base level; the line feed stays in place.
      {kH1 + kH2 + "\nab", kH2 + kH1 + "\nab"},
      {kH1 + kH2 + "\n" + kH3 + "x\n", kH2 + kH1 + "\nx" + kH3 + "\n"},
      // Mirrored characters keep their code points.
      {kH1 + "(" + kH2 + ")", ")" + kH2 + "(" + kH1},
  };
  for (const auto& c : cases) EXPECT_EQ(bidi::reorder_text_per_line(c.in), c.out) << c.in;
}

// Text with no right-to-left letter, Arabic number or explicit direction
// control keeps its order, ASCII or not; one such code point anywhere in the
// line still reorders it.
TEST(BidiTest, OnlyRightToLeftMaterialReorders) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\u65E5\u672C\u8A9E\u306E\u6587", "\u65E5\u672C\u8A9E\u306E\u6587"},
      {"caf\u00E9 \u00A92 1.5 \u00B0C \u2013 \u65E5", "caf\u00E9 \u00A92 1.5 \u00B0C \u2013 \u65E5"},
      {"\u65E5\u672C " + kH1 + kH2 + " x", "\u65E5\u672C " + kH2 + kH1 + " x"},
      // A right-to-left override turns the letters after it around.
      {"\u65E5\u202Eab\u202C c", "\u65E5ba\u202E\u202C c"},
      // Not UTF-8: left as it is.
      {"\u65E5\xFF" + kH1 + kH2, "\u65E5\xFF" + kH1 + kH2},
  };
  for (const auto& c : cases) EXPECT_EQ(bidi::reorder_single_line(c.in), c.out) << c.in;
}

TEST(BidiTest, CarriageReturnSplitsParagraphs) {
  // First paragraph is LTR ("a" first), the second RTL: each keeps its level.
  const std::string in = "a " + kH1 + kH2 + "\r" + kH1 + kH2 + " b";
  const std::string out = "a " + kH2 + kH1 + "\r" + "b " + kH2 + kH1;
  EXPECT_EQ(bidi::reorder_text_per_line(in), out);
}

TEST(BidiTest, PresentationFormsNormalisedWholeText) {
  // U+FB01 alone is not a presentation form of Arabic: left unchanged.
  EXPECT_EQ(bidi::normalize_presentation_forms_for_output("\uFB01x"), "\uFB01x");
  // U+FEB3 (seen initial form) with the ligature: both normalised.
  EXPECT_EQ(bidi::normalize_presentation_forms_for_output("\uFEB3\uFB01"), "\u0633fi");
  // U+FEFF is inside the range: the text is normalised (NFKC keeps U+FEFF).
  EXPECT_EQ(bidi::normalize_presentation_forms_for_output("\uFEFF\uFB01"), "\uFEFFfi");
}

TEST(BidiTest, ReorderForOutputReordersThenNormalises) {
  // Arabic presentation forms (seen, lam initial/final) in an LTR line.
  const std::string arabic = "\uFEB3\uFEE0";  // two RTL letters as presentation forms
  const std::string out = bidi::reorder_text_for_output("ab " + arabic + " cd\n");
  EXPECT_EQ(out, "ab \u0644\u0633 cd\n");
}

// Text handed over whole gives what its view gives, and comes back as it is
// when nothing in it reorders or normalises.
TEST(BidiTest, OwnedTextGivesTheSameAndIsKeptWhenUnchanged) {
  const std::string cases[] = {
      "plain ascii\nlines\n",
      "\u65e5\u672c\u8a9e\u306e\u6587",            // left to right, not ASCII
      "ab " + kH1 + kH2 + " cd\nef",                   // one line reorders
      "x\n" + kH1 + kH2 + kH3 + "\n",                 // the second line only
      "\uFB01x",                                        // a ligature, kept
      "ab \uFEB3\uFEE0 cd\n",                          // presentation forms
      "\xff\xfe broken " + kH1,                         // not well-formed UTF-8
      "\u202Aembedded\u202C",                           // an explicit embedding
  };
  for (const std::string& in : cases) {
    EXPECT_EQ(bidi::reorder_text_for_output(std::string(in)),
              bidi::reorder_text_for_output(std::string_view(in)))
        << in;
  }
  std::string kept = "\u65e5\u672c\u8a9e: a line long enough to live on the heap";
  const char* buffer = kept.data();
  const std::string out = bidi::reorder_text_for_output(std::move(kept));
  EXPECT_EQ(out.data(), buffer);
}

// The quick test answers without ICU for most text; every code point it
// passes must hold a class that cannot reorder a line, as ICU has it.
TEST(BidiTest, NeverReordersOnlyWhereIcuAgrees) {
  const IcuLibrary& icu = IcuLibrary::require();
  size_t passed = 0;
  std::vector<char32_t> wrong;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!bidi::never_reorders(c)) continue;
    ++passed;
    if (bidi::direction_may_reorder(icu.char_direction(static_cast<UChar32>(c))) &&
        wrong.size() < 10) {
      wrong.push_back(c);
    }
  }
  EXPECT_TRUE(wrong.empty()) << "first: U+" << std::hex << static_cast<uint32_t>(wrong[0]);
  // Nearly all of the code space is decided without ICU.
  EXPECT_GT(passed, size_t{1000000});
  // Cyrillic, CJK and fullwidth forms are; Hebrew, Arabic, the marks and
  // controls, and the right-to-left scripts beyond the first plane are not.
  for (char32_t c : {U'a', U'\u0416', U'\u65E5', U'\u3042', U'\uFF21', U'\U00020000'}) {
    EXPECT_TRUE(bidi::never_reorders(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'\u05D0', U'\u0627', U'\u0661', U'\u200F', U'\u202E', U'\u2067', U'\uFB1D',
                     U'\uFEFB', U'\U00010900', U'\U0001EE00'}) {
    EXPECT_FALSE(bidi::never_reorders(c)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace vostrel
