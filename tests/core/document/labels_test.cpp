// Page labels: number trees, ranges, styles and formatting.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/page_labels.h"
#include "document/pdf_page.h"

namespace vostrel::test {
namespace {

// A document with `pages` pages, /Count `count` and the given /PageLabels text.
PDFDocument::Ptr labelled(const std::string& tree, int pages, int count,
                          const std::vector<std::pair<int, std::string>>& extra = {}) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels " + tree + " >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    b.set(100 + i, "<< /Type /Page /MediaBox [0 0 1 1] >>");
    kids += std::to_string(100 + i) + " 0 R ";
  }
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (const auto& [n, body] : extra) b.set(n, body);
  return open_doc(b.build());
}

std::vector<std::string> all_labels(const PDFDocument& doc) {
  std::vector<std::string> out;
  auto labels = doc.get_page_labels();
  EXPECT_TRUE(labels.ok()) << (labels.ok() ? "" : labels.error().to_string());
  if (!labels.ok()) return out;
  while (auto l = labels->next()) out.push_back(*l);
  return out;
}

using V = std::vector<std::string>;

TEST(PageLabels, RangesAndStyles) {
  struct Case {
    std::string nums;
    int pages;
    V want;
  } cases[] = {
      {"[0 << /S /r >> 4 << /S /D >>]", 6, {"i", "ii", "iii", "iv", "1", "2"}},
      {"[3 << /S /D >>]", 5, {"", "", "", "1", "2"}},
      {"[0 << /P (A-) /S /D /St 5 >>]", 2, {"A-5", "A-6"}},
      {"[0 << /P (Cover) >>]", 2, {"Cover", "Cover"}},
      {"[0 << /S /r /St 0 >>]", 2, {"", "i"}},
      {"[0 << /S /D /St -1 >>]", 3, {"-1", "0", "1"}},
      {"[0 << /S /Roman >>]", 1, {""}},
      {"[0 << /S (D) >>]", 1, {""}},
      {"[0 << /S /A >>]", 28, {}},  // checked below
      {"[0 << /S /D >> 2 << /S /D >> 2 << /S /D >>]", 5, {"1", "2", "1", "1", "2", "3"}},
      {"[0 << /S /a /St 26 >>]", 3, {"z", "aa", "ab"}},
      {"[0 << /S /R /St 3999 >>]", 2, {"MMMCMXCIX", "MMMM"}},
      // Prefixes are PDF text strings: UTF-16BE after its mark, else UTF-8
      // when valid, else PDFDocEncoding (0x80 is the bullet, 0xE9 é).
      {"[0 << /P <FEFF0041002D> /S /D >>]", 1, {"A-1"}},
      {"[0 << /P <FEFF00E9D83DDE00> /S /D >>]", 1, {"\xC3\xA9\xF0\x9F\x98\x80" "1"}},
      {"[0 << /P <FEFF> /S /D >>]", 1, {"1"}},
      {"[0 << /P <80E92D> /S /D >>]", 1, {"\xE2\x80\xA2\xC3\xA9-1"}},
      {"[0 << /P (\xC3\xA9) /S /D >>]", 1, {"\xC3\xA9" "1"}},
  };
  for (const auto& c : cases) {
    auto doc = labelled("<< /Nums " + c.nums + " >>", c.pages, c.pages);
    auto got = all_labels(*doc);
    if (c.want.empty()) {
      ASSERT_EQ(got.size(), 28u);
      EXPECT_EQ(got[26], "AA");
      EXPECT_EQ(got[27], "AB");
    } else {
      EXPECT_EQ(got, c.want) << c.nums;
    }
  }
}

TEST(PageLabels, CountBoundsTheSequence) {
  // /Count 2 with three pages: labels for the first two only.
  auto doc = labelled("<< /Nums [0 << /S /D >>] >>", 3, 2);
  EXPECT_EQ(all_labels(*doc), (V{"1", "2"}));
  std::vector<std::optional<std::string>> walked;
  PageIterator it = PDFPage::create_pages(*doc);
  while (auto p = it.next()) walked.push_back((*p)->label);
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_EQ(walked[1], "2");
  EXPECT_FALSE(walked[2].has_value());
  EXPECT_EQ(doc->page_index().get(2)->label, std::nullopt);
  // A huge /Count yields labels only for pages that exist.
  auto big = labelled("<< /Nums [0 << /S /r /St 4000000000 >>] >>", 2, 2000000000);
  auto labels = all_labels(*big);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_LT(labels[0].size(), 20u);  // very large roman values fall back to decimal
  // No /Count: an empty sequence.
  auto none = labelled("<< /Nums [0 << /S /D >>] >>", 2, 0);
  EXPECT_TRUE(all_labels(*none).empty());
}

TEST(PageLabels, NegativeAndRepeatedKeys) {
  // A negative smallest key: one label, then current_page is negative.
  auto doc = labelled("<< /Nums [-3 << /S /D >>] >>", 4, 4);
  EXPECT_EQ(all_labels(*doc).size(), 1u);
  // Two ranges at 0: the first produces nothing.
  auto dup = labelled("<< /Nums [0 << /S /r >> 0 << /S /D >>] >>", 2, 2);
  EXPECT_EQ(all_labels(*dup), (V{"1", "2"}));
}

TEST(PageLabels, NumberTreesWithKidsReferencesAndCycles) {
  auto doc = labelled("7 0 R", 6, 6,
                      {{7, "<< /Kids [8 0 R 9 0 R] >>"},
                       {8, "<< /Nums [0 << /S /r >>] /Kids [7 0 R] >>"},  // back to the root: ignored
                       {9, "<< /Nums [3 10 0 R] >>"},
                       {10, "<< /S /A >>"}});
  EXPECT_EQ(all_labels(*doc), (V{"i", "ii", "iii", "A", "B", "C"}));
  // A label value that is not a dictionary stands for an empty one.
  auto d2 = labelled("<< /Nums [0 (x) 1 << /S /D >>] >>", 2, 2);
  EXPECT_EQ(all_labels(*d2), (V{"", "1"}));
}

TEST(PageLabels, Errors) {
  struct Case {
    std::string tree;
    PdfError::Kind kind;
  } cases[] = {
      {"<< /Nums 5 >>", PdfError::Kind::TypeError},
      {"<< /Nums [(k) << >>] >>", PdfError::Kind::TypeError},
      {"<< /Kids 5 >>", PdfError::Kind::TypeError},
      {"<< /Kids [5] >>", PdfError::Kind::TypeError},
      {"<< /Nums [0 99 0 R] >>", PdfError::Kind::ObjectNotFound},
      {"<< >>", PdfError::Kind::NoPageLabels},
      {"[1 2]", PdfError::Kind::TypeError},
  };
  for (const auto& c : cases) {
    auto doc = labelled(c.tree, 1, 1);
    auto r = doc->get_page_labels();
    ASSERT_FALSE(r.ok()) << c.tree;
    EXPECT_EQ(r.error().kind(), c.kind) << c.tree;
    // Pages still come, without labels.
    auto p = PDFPage::get_page_by_index(*doc, 0);
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(p->label.has_value());
  }
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog >>");
  auto doc = open_doc(b.build());
  EXPECT_TRUE(doc->get_page_labels().error().is(PdfError::Kind::NoPageLabels));
}

TEST(LabelFormats, RomanAndAlpha) {
  EXPECT_EQ(format_roman(0), "");
  EXPECT_EQ(format_roman(1994), "mcmxciv");
  EXPECT_EQ(format_roman(3999), "mmmcmxcix");
  EXPECT_EQ(format_roman(4000), "mmmm");
  EXPECT_EQ(format_roman(4294967295u), "4294967295");
  EXPECT_EQ(format_alpha(0), "");
  EXPECT_EQ(format_alpha(1), "a");
  EXPECT_EQ(format_alpha(26), "z");
  EXPECT_EQ(format_alpha(27), "aa");
  EXPECT_EQ(format_alpha(52), "az");
  EXPECT_EQ(format_alpha(53), "ba");
  EXPECT_EQ(format_alpha(702), "zz");
  EXPECT_EQ(format_alpha(703), "aaa");
  EXPECT_EQ(format_alpha(4294967295u).size(), 7u);
}

}  // namespace
}  // namespace vostrel::test
