#include "api/table_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/stream.h"
#include "api_test_docs.h"

namespace vostrel {
namespace {

using test::open_pdf;
using test::pages_pdf;

// A 2 x 2 grid of rules with a word in the top-left cell, and the word alone.
const char* const kRuled =
    "0.5 w 100 700 m 300 700 l S 100 650 m 300 650 l S 100 600 m 300 600 l S "
    "100 700 m 100 600 l S 200 700 m 200 600 l S 300 700 m 300 600 l S "
    "BT /F1 10 Tf 110 680 Td (Cell) Tj ET";
const char* const kTextOnly = "BT /F1 10 Tf 110 680 Td (Cell) Tj ET";
const PageTables kGrid = {{{"Cell", ""}, {"", ""}}};

const PageGeometry kFullPage{BBox{0, 0, 612, 792}, Rect{0, 0, 612, 792}, 0, false};
const PageGeometry kCroppedPage{BBox{0, 0, 50, 50}, Rect{0, 0, 612, 792}, 0, true};  // leaves the grid out

// The stream's items as (index, tables) until it ends; an error ends the
// list as index -1 with no tables.
std::vector<std::pair<long, PageTables>> drain(TableStream& s, std::string* error = nullptr) {
  std::vector<std::pair<long, PageTables>> out;
  while (auto item = s.next()) {
    if (!item->ok()) {
      if (error) *error = item->error().text();
      out.emplace_back(-1, PageTables{});
      continue;
    }
    out.emplace_back(static_cast<long>((*item)->first), std::move((*item)->second));
  }
  return out;
}

using Items = std::vector<std::pair<long, PageTables>>;

TEST(TableStream, OneGeometryPerDocumentPage) {
  auto doc = open_pdf(pages_pdf({kRuled, kRuled, kRuled}));
  ASSERT_TRUE(doc);
  auto bad = stream::extract_tables_stream_from_doc_with_geometries(doc, ExtractOptions::make_default(), {},
                                                                    {kFullPage, kFullPage});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), PdfError::Kind::DecodeError);
  EXPECT_EQ(bad.error().text(), "geometry count mismatch: expected 3, got 2");

  // Selected pages still need the full list; page 2 takes the entry at index
  // 2, not the first one.
  ExtractOptions third;
  third.page_numbers = std::vector<size_t>{2};
  auto short_list = stream::extract_tables_stream_from_doc_with_geometries(doc, third, {}, {kFullPage});
  ASSERT_FALSE(short_list.ok());
  EXPECT_EQ(short_list.error().text(), "geometry count mismatch: expected 3, got 1");
  auto s = stream::extract_tables_stream_from_doc_with_geometries(doc, third, {}, {kFullPage, kFullPage, kCroppedPage});
  ASSERT_TRUE(s.ok()) << s.error().to_string();
  EXPECT_EQ(drain(*s), (Items{{2, {}}}));

  ExtractOptions second = third;
  second.page_numbers = std::vector<size_t>{1};
  s = stream::extract_tables_stream_from_doc_with_geometries(doc, second, {}, {kCroppedPage, kFullPage, kCroppedPage});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(drain(*s), (Items{{1, kGrid}}));
}

TEST(TableStream, PagesInOrderWithSkippedPagesAndErrors) {
  // Under the Auto policy a page without any rule yields no tables.
  auto doc = open_pdf(pages_pdf({kTextOnly, kRuled, kTextOnly, kRuled}));
  ASSERT_TRUE(doc);
  const std::vector<PageGeometry> full(4, kFullPage);
  auto s = stream::extract_tables_stream_from_doc_with_geometries(doc, ExtractOptions::make_default(), {}, full);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->order(), (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(drain(*s), (Items{{0, {}}, {1, kGrid}, {2, {}}, {3, kGrid}}));

  // Without geometries each page uses its own box.
  auto own = stream::extract_tables_stream_from_doc_with_geometries_internal(doc, ExtractOptions::make_default(), {},
                                                                             nullptr);
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(drain(*own), (Items{{0, {}}, {1, kGrid}, {2, {}}, {3, kGrid}}));

  // Page 2 cannot be fetched: pages 0 and 1, its error, then nothing.
  auto broken = open_pdf(pages_pdf({kRuled, kRuled, kRuled, kRuled}, {2}));
  ASSERT_TRUE(broken);
  s = stream::extract_tables_stream_from_doc_with_geometries(broken, ExtractOptions::make_default(), {}, full);
  ASSERT_TRUE(s.ok());
  std::string error;
  EXPECT_EQ(drain(*s, &error), (Items{{0, kGrid}, {1, kGrid}, {-1, {}}}));
  EXPECT_EQ(error, "MediaBox missing");
}

}  // namespace
}  // namespace vostrel
