// Resources are found under the name the content spells, whatever its bytes,
// and a font without a name of its own is named after the resource name it
// is used under, also when one font object is listed under several names.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "doc_run.h"
#include "font/pdf_cid_font.h"

namespace vostrel {
namespace {

using test::DocRun;
using Lines = std::vector<std::string>;

const std::string kReplacement = "\xEF\xBF\xBD";

std::string font(const std::string& basefont) {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + basefont + " >>";
}

TEST(ResourceNames, FontsAreFoundByTheNamesBytes) {
  struct Case {
    std::string spelled;       // in the content
    std::string font;          // BaseFont of the font found, "" for none
    std::string text;          // the name's text in the text state
  };
  const std::vector<Case> cases = {
      {"/F#e9", "Helvetica", "F" + kReplacement},
      {"/F#ea", "Courier", "F" + kReplacement},  // same text, other bytes
      {"/F#C3#A9", "Times-Roman", "F\xC3\xA9"},  // valid UTF-8: as before
      {"/Plain", "Symbol", "Plain"},
      {"/F#eb", "", "F" + kReplacement},
  };
  for (const Case& c : cases) {
    DocRun r("<< /Font << /F#e9 5 0 R /F#ea 6 0 R /F#C3#A9 7 0 R /Plain 8 0 R >> >>", c.spelled + " 9 Tf",
             {{5, font("Helvetica")}, {6, font("Courier")}, {7, font("Times-Roman")}, {8, font("Symbol")}});
    ASSERT_TRUE(r.ok()) << c.spelled;
    const auto& ts = r.interp.textstate();
    if (c.font.empty()) {
      EXPECT_EQ(ts.font, nullptr) << c.spelled;
    } else {
      ASSERT_NE(ts.font, nullptr) << c.spelled;
      EXPECT_EQ(ts.font->fontname(), std::optional<std::string_view>(c.font)) << c.spelled;
    }
    EXPECT_EQ(ts.fontname, std::optional<std::string>(c.text)) << c.spelled;
  }
}

TEST(ResourceNames, XObjectsAndPropertiesAreFoundByTheNamesBytes) {
  const std::string image1 = test::PdfBuilder::stream("/Subtype /Image /Width 1 /Height 1", "x");
  const std::string image2 = test::PdfBuilder::stream("/Subtype /Image /Width 2 /Height 1", "xy");
  DocRun r("<< /XObject << /X#e9 5 0 R /X#ea 6 0 R >> /Properties << /P#e9 << /MCID 1 >> /P#ea << /MCID 2 >> >> >>",
           "/X#ea Do /Span /P#ea BDC EMC /X#e9 Do /Span /P#e9 BDC EMC", {{5, image1}, {6, image2}});
  ASSERT_TRUE(r.ok());
  const std::string x = "X" + kReplacement;  // figures carry the name's text
  EXPECT_EQ(r.body(), (Lines{"begin_figure " + x + " [0 0 1 1] 1 0 0 1 0 0", "image " + x, "end_figure " + x,
                             "begin_tag Span {MCID:2}", "end_tag",
                             "begin_figure " + x + " [0 0 1 1] 1 0 0 1 0 0", "image " + x, "end_figure " + x,
                             "begin_tag Span {MCID:1}", "end_tag"}));
  ASSERT_EQ(r.dev.images.size(), 2u);
  EXPECT_EQ(*r.dev.images[0].get("Width"), PDFObject::make_int(2));
  EXPECT_EQ(*r.dev.images[1].get("Width"), PDFObject::make_int(1));
}

TEST(ResourceNames, OneFontObjectUnderSeveralNames) {
  // Object 5 names no font: each resource name it is listed under names it.
  // Object 6 has a BaseFont: one font whatever it is listed as.
  const std::string unnamed = "<< /Type /Font /Subtype /Type1 /FirstChar 97 /LastChar 97 /Widths [500] >>";
  DocRun r("<< /Font << /Fa 5 0 R /Fb 5 0 R /Fc 5 0 R /H1 6 0 R /H2 6 0 R >> /XObject << /X 7 0 R >> >>",
           "BT /Fa 1 Tf (a) Tj /Fb 1 Tf (a) Tj /Fc 1 Tf (a) Tj /H1 1 Tf (a) Tj /H2 1 Tf (a) Tj ET /X Do "
           "BT /Fb 1 Tf (a) Tj ET",
           {{5, unnamed},
            {6, font("Helvetica")},
            {7, test::form("/BBox [0 0 1 1] /Resources << /Font << /G1 5 0 R /Fa 5 0 R >> >>",
                           "BT /G1 1 Tf (a) Tj /Fa 1 Tf (a) Tj ET")}});
  ASSERT_TRUE(r.ok());
  const auto& shown = r.dev.shown_states;
  ASSERT_EQ(shown.size(), 8u);
  std::vector<std::string> names;
  for (const auto& ts : shown) names.emplace_back(ts.font->fontname().value_or("-"));
  EXPECT_EQ(names, (Lines{"Fa", "Fb", "Fc", "Helvetica", "Helvetica", "G1", "Fa", "Fb"}));
  // The parsed data is shared, not rebuilt, under every name.
  for (const auto& ts : shown) {
    if (ts.font->basefont()) continue;
    EXPECT_EQ(ts.font->cid2unicode(), shown[0].font->cid2unicode());
    EXPECT_EQ(ts.font->char_width(97), 0.5);
  }
  EXPECT_EQ(shown[3].font, shown[4].font);
  EXPECT_EQ(shown[1].font, shown[7].font);  // a name met again gets the same font
}

// Fonts a worker keeps from page to page: each page still names an unnamed
// font after its own resource name, and a named font is built once.
// Two pages naming one unnamed font (/Fa, /Fb) and one named font (/H1, /H2).
std::string two_pages_sharing_fonts() {
  const std::string unnamed = "<< /Type /Font /Subtype /Type1 /FirstChar 97 /LastChar 97 /Widths [500] >>";
  test::PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << /Font << /Fa 5 0 R /H1 6 0 R >> >> >>");
  b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources << /Font << /Fb 5 0 R /H2 6 0 R >> >> >>");
  b.set(5, unnamed);
  b.set(6, font("Helvetica"));
  b.set(7, test::PdfBuilder::stream("", "BT /Fa 1 Tf (a) Tj /H1 1 Tf (a) Tj ET"));
  b.set(8, test::PdfBuilder::stream("", "BT /Fb 1 Tf (a) Tj /H2 1 Tf (a) Tj /Fb 1 Tf (a) Tj ET"));
  return b.build();
}

TEST(ResourceNames, FontsKeptAcrossPagesKeepEachPagesNames) {
  auto doc = test::open_pdf(two_pages_sharing_fonts());
  ASSERT_NE(doc, nullptr);

  PDFPageInterpreterBase::SharedFonts kept;
  PDFResourceManager rsrc;
  test::RecordingDevice dev;
  PDFPageInterpreter<test::RecordingDevice> interp(rsrc, dev);
  interp.share_fonts(&kept);
  for (size_t i = 0; i < 2; ++i) {
    auto page = PDFPage::get_page_by_index(*doc, i);
    ASSERT_TRUE(page.ok());
    interp.process_page(page.value(), doc.get());
  }
  const auto& shown = dev.shown_states;
  ASSERT_EQ(shown.size(), 5u);
  std::vector<std::string> names;
  for (const auto& ts : shown) names.emplace_back(ts.font->fontname().value_or("-"));
  EXPECT_EQ(names, (Lines{"Fa", "Helvetica", "Fb", "Helvetica", "Fb"}));
  EXPECT_EQ(shown[1].font, shown[3].font);  // built on the first page only
  EXPECT_EQ(shown[2].font, shown[4].font);  // one font per name within a page
  EXPECT_EQ(shown[2].font->char_width(97), 0.5);
  EXPECT_EQ(kept.fonts.size(), 2u);
}

// The workers of one call share one set of fonts: interpreters on several
// threads take from it and add to it at once, and every page still names
// its fonts after its own resources.
TEST(ResourceNames, FontsSharedByInterpretersOnSeveralThreads) {
  auto doc = test::open_pdf(two_pages_sharing_fonts());
  ASSERT_NE(doc, nullptr);
  constexpr size_t kThreads = 4;
  constexpr size_t kRounds = 25;
  PDFPageInterpreterBase::SharedFonts kept;
  std::vector<Lines> names(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      PDFResourceManager rsrc;
      test::RecordingDevice dev;
      PDFPageInterpreter<test::RecordingDevice> interp(rsrc, dev);
      interp.share_fonts(&kept);
      for (size_t round = 0; round < kRounds; ++round) {
        auto page = PDFPage::get_page_by_index(*doc, (t + round) % 2);
        if (!page.ok()) return;
        interp.process_page(page.value(), doc.get());
      }
      for (const auto& ts : dev.shown_states) names[t].emplace_back(ts.font->fontname().value_or("-"));
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < kThreads; ++t) {
    Lines expected;
    for (size_t round = 0; round < kRounds; ++round) {
      const Lines page = (t + round) % 2 == 0 ? Lines{"Fa", "Helvetica"} : Lines{"Fb", "Helvetica", "Fb"};
      expected.insert(expected.end(), page.begin(), page.end());
    }
    EXPECT_EQ(names[t], expected) << "thread " << t;
  }
  EXPECT_EQ(kept.fonts.size(), 2u);
}

}  // namespace
}  // namespace vostrel
