// Fonts as the page interpreter builds them from a real document: the text
// of shown strings through each font's decoder and maps.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "font/pdf_cid_font.h"
#include "interp/pdf_page_interpreter.h"
#include "interp/pdf_resource_manager.h"
#include "support/pdf_builder.h"

namespace vostrel {
namespace {

// Turns every shown string into text through the current font.
struct TextDevice : PDFDevice {
  std::string text;
  std::vector<double> widths;
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                     const PDFGraphicState&) {
    if (!ts.font) return;
    for (const auto& item : seq) {
      if (item.is_number()) continue;
      for (uint32_t cid : ts.font->decode(item.as_bytes())) {
        text += ts.font->to_unichr(cid).value_or("?");
        widths.push_back(ts.font->char_width(cid));
      }
    }
  }
};

std::string run_page(const std::string& pdf, std::vector<double>* widths = nullptr) {
  auto doc = PDFDocument::new_with_cache(ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", 64);
  EXPECT_TRUE(doc.ok());
  if (!doc.ok()) return "<no document>";
  auto page = PDFPage::get_page_by_index(*doc.value(), 0);
  EXPECT_TRUE(page.ok());
  if (!page.ok()) return "<no page>";
  PDFResourceManager rsrc;
  TextDevice dev;
  PDFPageInterpreter<TextDevice> interp(rsrc, dev);
  interp.process_page(page.value(), doc.value().get());
  if (widths) *widths = dev.widths;
  return dev.text;
}

test::PdfBuilder page_with(const std::string& fonts, const std::string& content) {
  test::PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font " + fonts +
               " >> >>");
  b.set(4, test::PdfBuilder::stream("", content));
  return b;
}

// DejaVu Sans embedded as the FontFile2 of a Type0 Identity-H font without
// ToUnicode: the text comes from the font program's own cmap table.
TEST(EmbeddedFontTest, TrueTypeIdentityFontWithoutToUnicode) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "font file absent: " << path << " (install fonts-dejavu-core)";
  const std::string ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto b = page_with("<< /F1 5 0 R >>", "BT /F1 12 Tf 72 700 Td <002B00480052> Tj [<004F> -250 <004F0052>] TJ ET");
  b.set(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
  b.set(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans"
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
           " /FontDescriptor 7 0 R /W [43 [752] 72 [615]] /DW 500 >>");
  b.set(7, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /Ascent 928 /Descent -236"
           " /FontFile2 8 0 R >>");
  b.set(8, test::PdfBuilder::stream("/Length1 " + std::to_string(ttf.size()), ttf));
  std::vector<double> widths;
  EXPECT_EQ(run_page(b.build(), &widths), "Heollo");
  ASSERT_EQ(widths.size(), 6u);
  EXPECT_DOUBLE_EQ(widths[0], 0.752);
  EXPECT_DOUBLE_EQ(widths[1], 0.615);
  EXPECT_DOUBLE_EQ(widths[2], 0.5);
}

// A simple font whose Encoding is an indirect dictionary with Differences.
TEST(EmbeddedFontTest, SimpleFontWithIndirectDifferences) {
  auto b = page_with("<< /F1 5 0 R /F2 7 0 R >>", "BT /F1 10 Tf (Ab\\200) Tj /F2 10 Tf (\\001A) Tj ET");
  b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 6 0 R >>");
  b.set(6, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [98 /uni263A] >>");
  b.set(7, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding 6 0 R /FirstChar 1 /Widths [250] >>");
  std::vector<double> widths;
  EXPECT_EQ(run_page(b.build(), &widths), "A\xE2\x98\xBA\xE2\x82\xAC?A");  // code 1 has no text
  ASSERT_EQ(widths.size(), 5u);
  EXPECT_DOUBLE_EQ(widths[0], 0.667);  // Helvetica "A"
  EXPECT_DOUBLE_EQ(widths[3], 0.25);   // Widths entry for code 1
  EXPECT_DOUBLE_EQ(widths[4], 0.667);  // Arial reuses the Helvetica metrics
}

// A Type0 font with a ToUnicode stream and a CJK CMap name.
TEST(EmbeddedFontTest, Type0WithToUnicodeStream) {
  auto b = page_with("<< /F1 5 0 R >>", "BT /F1 10 Tf <00010002> Tj ET");
  b.set(5, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /UniGB-UCS2-H /DescendantFonts [6 0 R]"
           " /ToUnicode 7 0 R >>");
  b.set(6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo"
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>");
  b.set(7, test::PdfBuilder::stream("", "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                        "2 beginbfchar\n<0001> <4E2D>\n<0002> <6587>\nendbfchar\n"
                                        "endcmap\nend\nend\n"));
  EXPECT_EQ(run_page(b.build()), "\xE4\xB8\xAD\xE6\x96\x87");
}

}  // namespace
}  // namespace vostrel
