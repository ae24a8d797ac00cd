// Small files that name one large decoded stream many times: a form drawn
// again and again, pages sharing one content stream, fonts sharing one font
// program. Each stream is decoded once per call (what the document's decode
// budget was charged shows it); the output is what the pages draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "api/api_test_docs.h"
#include "api/high_level.h"
#include "document/pdf_document.h"
#include "support/pdf_builder.h"
#include "support/zlib_compress.h"
#include "utils/cancel_token.h"

namespace vostrel {
namespace {

using test::PdfBuilder;

constexpr const char* kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// What the decoders produced for the document during the last call.
uint64_t decoded_bytes(const PDFDocument& doc) { return doc.decode_budget().limit() - doc.decode_budget().remaining(); }

std::string text_of(const PDFDocument& doc) {
  auto r = high_level::extract_text_with_document(doc, ExtractOptions::make_default());
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
  return r.ok() ? *r : "";
}

TEST(SharedBombs, FormDrawnAThousandTimesIsDecodedOnce) {
  // 256 KiB of form content showing one letter, drawn 1,000 times.
  const std::string form_content = "BT /F1 10 Tf (A) Tj ET" + std::string(256 << 10, ' ');
  std::string page;
  for (int i = 0; i < 1000; ++i)
    page += "q 1 0 0 1 " + std::to_string(20 + 14 * (i % 40)) + " " + std::to_string(40 + 28 * (i / 40)) +
            " cm /X Do Q\n";
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /XObject << /X 5 0 R >> >> >>");
  b.set(4, PdfBuilder::stream("", page));
  b.set(5, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode "
                              "/Resources << /Font << /F1 6 0 R >> >>",
                              test::zlib_compress(form_content)));
  b.set(6, kHelvetica);
  auto doc = test::open_pdf(b.build());
  ASSERT_TRUE(doc);
  const std::string text = text_of(*doc);
  // Every draw fits the page's form budget, so every one shows its letter.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'A'), 1000);
  EXPECT_EQ(decoded_bytes(*doc), form_content.size());
}

TEST(SharedBombs, SixteenPagesShareOneBombContentStreamDecodedAtMostTwice) {
  // 16 MiB of blanks behind the text: 16 KiB in the file.
  const std::string content = "BT /F1 12 Tf 72 700 Td (Z) Tj ET" + std::string(16 << 20, ' ');
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < 16; ++i) kids += std::to_string(10 + i) + " 0 R ";
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count 16 /MediaBox [0 0 612 792] >>");
  b.set(3, PdfBuilder::stream("/Filter /FlateDecode", test::zlib_compress(content, 9)));
  b.set(4, kHelvetica);
  for (int i = 0; i < 16; ++i)
    b.set(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /Resources << /Font << /F1 4 0 R >> >> >>");
  auto doc = test::open_pdf(b.build());
  ASSERT_TRUE(doc);
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "Z\n\n\f";
  EXPECT_EQ(text_of(*doc), expected);
  // Page content is kept from its second request on; a page asking while
  // another decodes it waits for that decoding.
  EXPECT_GE(decoded_bytes(*doc), content.size());
  EXPECT_LE(decoded_bytes(*doc), 2 * content.size());
  // A second call has the whole budget again, and decodes nothing more.
  text_of(*doc);
  EXPECT_EQ(decoded_bytes(*doc), 0u);
}

TEST(SharedBombs, TenFontsShareOneBombFontProgramDecodedOnce) {
  // A "TrueType program" of 16 MiB of zeros, read by ten Identity fonts.
  const std::string program(16 << 20, '\0');
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(5, PdfBuilder::stream("/Filter /FlateDecode", test::zlib_compress(program, 9)));
  b.set(6, "<< /Type /FontDescriptor /FontName /Bomb /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
           "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>");
  std::string fonts, content = "BT\n";
  for (int i = 0; i < 10; ++i) {
    const int font = 20 + 2 * i;
    b.set(font, "<< /Type /Font /Subtype /Type0 /BaseFont /Bomb /Encoding /Identity-H /DescendantFonts [" +
                    std::to_string(font + 1) + " 0 R] >>");
    b.set(font + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bomb /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 >>");
    fonts += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
    content += "/F" + std::to_string(i) + " 12 Tf 1 0 0 1 72 " + std::to_string(700 - 30 * i) + " Tm <0041> Tj\n";
  }
  content += "ET";
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << " +
               fonts + ">> >> >>");
  b.set(4, PdfBuilder::stream("", content));
  auto doc = test::open_pdf(b.build());
  ASSERT_TRUE(doc);
  const std::string text = text_of(*doc);
  // The program maps nothing: each font shows its code as a CID.
  size_t shown = 0;
  for (size_t at = text.find("(cid:65)"); at != std::string::npos; at = text.find("(cid:65)", at + 1)) ++shown;
  EXPECT_EQ(shown, 10u) << text;
  EXPECT_EQ(decoded_bytes(*doc), program.size());
}

TEST(SharedBombs, ACancelledCallGivesNoText) {
  auto doc = test::open_pdf(test::multi_page_pdf(8));
  ASSERT_TRUE(doc);
  auto token = std::make_shared<CancelToken>();
  token->cancel();
  CancelScope scope(token.get());
  auto r = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "decode error: cancelled");
}

}  // namespace
}  // namespace vostrel
