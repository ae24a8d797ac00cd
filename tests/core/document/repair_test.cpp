/*
 * Checks that box corners given in the wrong order are put right inside the raw bytes of a PDF,
 * without changing the length of the input. String cases go through one helper that also compares
 * sizes. A further test repairs a whole built file and opens it, because its cross-reference
 * offsets hold only if no object moves. The last one calls the tokenizer and the box reordering
 * directly.
 */
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/pdf_page.h"
#include "document/repair.h"

namespace vostrel::test {
namespace {

std::string repaired(const std::string& in) {
  auto r = repair::repair_bytes(as_view(in));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r->size(), in.size());
  return to_string(*r);
}

TEST(Repair, BoxesAreOrderedInPlace) {
  // Numbers 1 and 3 form one pair and 2 and 4 the other, each ordered on its own: in [0 792 612 0]
  // only the second pair swaps, giving [0 0 612 792]. The numbers move as text, so spellings such
  // as +7 and 1e3 survive, and the spacing between positions stays put.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/MediaBox [612 792 0 0]", "/MediaBox [0 0 612 792]"},
      {"/CropBox[ 10  20 5 30 ]", "/CropBox[ 5  20 10 30 ]"},
      {"/MediaBox [0 792 612 0]", "/MediaBox [0 0 612 792]"},
      {"/MediaBox [612.5 0 0 792]", "/MediaBox [0 0 612.5 792]"},
      {"/MediaBox\n[1e3 0 -.5 +7]", "/MediaBox\n[-.5 0 1e3 +7]"},
      {"/MediaBox [inf 0 NaN 1]", "/MediaBox [inf 0 NaN 1]"},  // NaN compares false
      {"/MediaBox [Infinity 0 -INF 1]", "/MediaBox [-INF 0 Infinity 1]"},
      {"/MediaBox [1e400 0 5 1]", "/MediaBox [5 0 1e400 1]"},
      {"/MediaBox [1 0 0.0000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000001 1]",
       "/MediaBox [0.0000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000001 0 1 1]"},
      {"/TrimBox [612 792 0 0]", "/TrimBox [612 792 0 0]"},
      {"/MediaBox [0 0 612 792 1]", "/MediaBox [0 0 612 792 1]"},
      {"/MediaBox [0 0 612 /x]", "/MediaBox [0 0 612 /x]"},
      {"/MediaBox 4 0 R", "/MediaBox 4 0 R"},
      {"/MediaBoxes [9 9 0 0]", "/MediaBoxes [9 9 0 0]"},
      {"/MediaBox [0x10 0 0 1]", "/MediaBox [0x10 0 0 1]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(repaired(c.in), c.out) << c.in;
}

TEST(Repair, MissingBracketStopsOnlyThatKey) {
  // The /MediaBox entries have no closing bracket after them and stay as they are, while the
  // /CropBox before them is still repaired.
  EXPECT_EQ(repaired("/CropBox [9 9 0 0] /MediaBox [5 5 0 0 /MediaBox ["),
            "/CropBox [0 0 9 9] /MediaBox [5 5 0 0 /MediaBox [");
  // The only closing bracket belongs to /CropBox; the open /MediaBox ahead of it must not keep
  // that box from being repaired.
  EXPECT_EQ(repaired("/MediaBox [ /CropBox [9 0 0 1]"), "/MediaBox [ /CropBox [0 0 9 1]");
}

TEST(Repair, RepairedFileStillOpensWithSameOffsets) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /MediaBox [612 792 0 0] /CropBox [100 100 50 50] >>");
  auto out = repair::repair_bytes(as_view(b.build()));
  auto doc = open_doc(to_string(*out));
  // A fallback section would mean the table no longer matched and the file had been scanned
  // instead.
  ASSERT_FALSE(doc->xrefs()[0].is_fallback);
  auto page = PDFPage::get_page_by_index(*doc, 0);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(*page->mediabox, (PageBox{0, 0, 612, 792}));
  EXPECT_EQ(*page->cropbox, (PageBox{50, 50, 100, 100}));
}

TEST(Repair, TokensKeepTheirSeparators) {
  // separators[i] is the white space in front of tokens[i]: here a space, then tab and space
  // before bb, then a space. The final space goes to trailing.
  auto t = repair::parse_tokens(as_view(std::string(" a\t bb c ")));
  ASSERT_EQ(t.tokens.size(), 3u);
  EXPECT_EQ(t.separators[1].size(), 2u);
  EXPECT_EQ(t.trailing.size(), 1u);
  EXPECT_FALSE(repair::reorder_box_content(as_view(std::string("1 2 3"))).has_value());
}

}  // namespace
}  // namespace vostrel::test
