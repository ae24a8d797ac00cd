// Bounds on what a small file can make the pipeline allocate: inflated
// stream output, a page's decoded content, and (disabled until fixed in the
// font model) the tables fonts expand from a few bytes of input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "codec/flate.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "support/pdf_builder.h"
#include "support/zlib_compress.h"

namespace vostrel {
namespace {

using test::PdfBuilder;

std::string deflate(const std::string& data) { return test::zlib_compress(data, 9); }

ByteView view(const std::string& s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

PDFDocument::Ptr open(const std::string& bytes) {
  auto doc = PDFDocument::new_with_cache(view(bytes), "", 64);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().to_string());
  return doc.ok() ? *doc : nullptr;
}

TEST(FlateLimit, OutputStopsAtTheCapWithWhatCameBefore) {
  std::string plain;
  for (int i = 0; plain.size() < (1u << 20); ++i) plain += "line " + std::to_string(i) + "\n";
  const std::string packed = deflate(plain);
  const std::string head = plain.substr(0, 70000);  // beyond one 64 KiB block

  auto strict = inflate_zlib(view(packed), head.size());
  ASSERT_TRUE(strict.has_value());
  EXPECT_EQ(std::string(strict->begin(), strict->end()), head);

  // The tolerant inflater stops at the cap too, also on damaged input.
  const std::string cut = packed.substr(0, packed.size() / 2);
  Bytes tolerant = inflate_tolerant(view(cut), head.size());
  EXPECT_EQ(std::string(tolerant.begin(), tolerant.end()), head);
  EXPECT_EQ(flate_decode(view(cut), 10).size(), 10u);
  EXPECT_TRUE(flate_decode(view(packed), 0).empty());

  // A cap above the output changes nothing: the whole stream, or for the cut
  // one everything before the damage.
  auto whole = inflate_zlib(view(packed), plain.size() + 1);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->size(), plain.size());
  EXPECT_FALSE(inflate_zlib(view(cut), plain.size()).has_value());
  const Bytes before_damage = inflate_tolerant(view(cut));
  EXPECT_GT(before_damage.size(), head.size());
  EXPECT_LT(before_damage.size(), plain.size());
}

// Page 3 with /Contents `contents`; object 4 is the stream `big`, object 5
// a short stream.
std::string contents_pdf(const std::string& contents, const std::string& big) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
               " /Resources << /Font << /F1 6 0 R >> >> >>");
  b.set(4, PdfBuilder::stream("/Filter /FlateDecode", deflate(big)));
  b.set(5, PdfBuilder::stream("", "BT /F1 12 Tf 72 72 Td (tail) Tj ET"));
  b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return b.build();
}

std::vector<Bytes> page_contents(const PDFDocument& doc) {
  auto page = PDFPage::get_page_by_index(doc, 0);
  EXPECT_TRUE(page.ok());
  return page.ok() ? PDFPage::parse_contents(page->attrs, doc) : std::vector<Bytes>{};
}

TEST(PageContentLimit, RepeatedStreamsKeepTheirOrder) {
  const std::string shown = "BT /F1 12 Tf 72 700 Td (head) Tj ET";
  auto doc = open(contents_pdf("[4 0 R 5 0 R 4 0 R 4 0 R]", shown));
  ASSERT_TRUE(doc);
  const auto contents = page_contents(*doc);
  ASSERT_EQ(contents.size(), 4u);
  for (size_t i : {0, 2, 3}) EXPECT_EQ(std::string(contents[i].begin(), contents[i].end()), shown);
  EXPECT_EQ(std::string(contents[1].begin(), contents[1].end()), "BT /F1 12 Tf 72 72 Td (tail) Tj ET");

  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  EXPECT_NE(text->find("head"), std::string::npos);
  EXPECT_NE(text->find("tail"), std::string::npos);
}

TEST(PageContentLimit, OneCompressedStreamNamedManyTimesStopsAtTheBudget) {
  // 40 MiB of blanks pack into about 40 KiB; named 300 times they would ask
  // for 12 GiB.
  constexpr size_t kBig = size_t{40} << 20;
  std::string contents = "[";
  for (int i = 0; i < 300; ++i) contents += "4 0 R ";
  contents += "5 0 R]";
  auto doc = open(contents_pdf(contents, std::string(kBig, ' ')));
  ASSERT_TRUE(doc);
  const auto streams = page_contents(*doc);
  const size_t full = PDFPage::kMaxContentBytesPerPage / kBig;
  ASSERT_EQ(streams.size(), full + 1);  // the last one cut, the tail left out
  size_t total = 0;
  for (const Bytes& s : streams) total += s.size();
  EXPECT_EQ(total, PDFPage::kMaxContentBytesPerPage);
  EXPECT_EQ(streams.back().size(), PDFPage::kMaxContentBytesPerPage - full * kBig);

  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  EXPECT_EQ(*text, "\x0c");
}

// Peak resident memory of this process since the last reset, in KiB; 0 where
// it cannot be read.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
size_t peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// A page with `n` fonts (objects 10...) each given by `font(i)`.
std::string many_fonts_pdf(int n, std::string (*font)(int)) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  std::string fonts;
  for (int i = 0; i < n; ++i) fonts += "/F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
  b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << " + fonts + ">> >> >>");
  b.set(4, PdfBuilder::stream("", "BT /F0 12 Tf 72 700 Td <0041> Tj ET"));
  b.set(5, PdfBuilder::stream("", "1 begincidrange\n<00000000> <FFFFFFFF> 65\nendcidrange\n"));
  for (int i = 0; i < n; ++i) b.set(10 + i, font(i));
  return b.build();
}

// Sanitizer builds pad and quarantine every allocation, so resident-memory
// bounds only hold in ordinary builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_MEMORY_BOUND_UNDER_SANITIZER() GTEST_SKIP() << "memory figures differ under a sanitizer"
#else
#define SKIP_MEMORY_BOUND_UNDER_SANITIZER() (void)0
#endif

// Extracts `pdf` and returns the growth of the peak resident memory in MiB.
size_t peak_growth_mib(const std::string& pdf) {
  auto doc = open(pdf);
  if (!doc) return 0;
  reset_peak_rss();
  const size_t before = peak_rss_kib();
  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  EXPECT_TRUE(text.ok());
  const size_t after = peak_rss_kib();
  return after > before ? (after - before) >> 10 : 0;
}

// A W range "0 4294967295 1" (20 bytes) expanded entry by entry took some
// 60 MiB per font; ranges now stop at the 16-bit CIDs fonts use.
TEST(FontTableLimit, GiantWidthRangesStayCheap) {
  SKIP_MEMORY_BOUND_UNDER_SANITIZER();
  const size_t growth = peak_growth_mib(many_fonts_pdf(10, [](int) {
    return std::string(
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts "
        "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /W [0 4294967295 1] >>] >>");
  }));
  EXPECT_LT(growth, 100u);
}

// Ten fonts naming one ToUnicode stream with a cidrange over all codes: the
// map is parsed once per document and shared, and the range stops at 0xFFFF.
TEST(FontTableLimit, SharedToUnicodeRangeStaysCheap) {
  SKIP_MEMORY_BOUND_UNDER_SANITIZER();
  const size_t growth = peak_growth_mib(many_fonts_pdf(10, [](int) {
    return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>");
  }));
  EXPECT_LT(growth, 100u);
}

// One 7 KiB file: a stream of 500 line segments named 1000 times would give
// half a million page items of about 1 KiB each; a small form drawn 5000 times
// does the same from 750 bytes. The per-page item cap bounds both.
TEST(PageItemLimit, ManySmallItemsStayCheap) {
  SKIP_MEMORY_BOUND_UNDER_SANITIZER();
  std::string contents = "[";
  for (int i = 0; i < 1000; ++i) contents += "4 0 R ";
  contents += "]";
  std::string lines;
  for (int i = 0; i < 500; ++i) lines += "0 0 m 1 1 l S ";
  EXPECT_LT(peak_growth_mib(contents_pdf(contents, lines)), 250u);

  std::string draws;
  for (int i = 0; i < 5000; ++i) draws += "/Fm1 Do ";
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /XObject << /Fm1 5 0 R >> >> >>");
  b.set(4, PdfBuilder::stream("/Filter /FlateDecode", deflate(draws)));
  b.set(5, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode",
                              deflate(lines.substr(0, lines.size() / 5))));
  EXPECT_LT(peak_growth_mib(b.build()), 250u);
}

}  // namespace
}  // namespace vostrel
