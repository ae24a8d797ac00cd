// Table extraction over documents: geometries per selected page, the edge
// probe's policies, errors, and the single-page road.
#include "api/table_extraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/page_table_job.h"
#include "api_test_docs.h"
#include "arena/page_arena.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "support/pdf_builder.h"
#include "utils/cancel_token.h"

namespace vostrel {
namespace {


// A 2 x 2 grid of stroked rules from (100, 700) to (300, 600) in PDF
// space, with a word in the top-left cell.
const char* const kRuled =
    "0.5 w 100 700 m 300 700 l S 100 650 m 300 650 l S 100 600 m 300 600 l S "
    "100 700 m 100 600 l S 200 700 m 200 600 l S 300 700 m 300 600 l S "
    "BT /F1 10 Tf 110 680 Td (Cell) Tj ET";
// The same word without any rule.
const char* const kTextOnly = "BT /F1 10 Tf 110 680 Td (Cell) Tj ET";

using test::pages_pdf;

struct Doc {
  std::string bytes;
  PDFDocument::Ptr doc;
  explicit Doc(std::string b) : bytes(std::move(b)) {
    auto opened = PDFDocument::new_with_cache(
        ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "", 1024);
    EXPECT_TRUE(opened.ok());
    if (opened.ok()) doc = *opened;
  }
};

PageGeometry full_page() {
  return PageGeometry{BBox{0, 0, 612, 792}, Rect{0, 0, 612, 792}, 0, false};
}
// A crop that leaves the grid out.
PageGeometry cropped_page() {
  return PageGeometry{BBox{0, 0, 50, 50}, Rect{0, 0, 612, 792}, 0, false};
}

const TableRows kGrid = {{"Cell", ""}, {"", ""}};

ExtractOptions selecting(std::optional<std::vector<size_t>> pages, size_t maxpages = 0) {
  ExtractOptions o;
  o.page_numbers = std::move(pages);
  o.maxpages = maxpages;
  return o;
}

TEST(DocumentTablesTest, OneGeometryPerSelectedPage) {
  Doc d(pages_pdf({kTextOnly, kRuled, kTextOnly, kRuled, kRuled, kTextOnly, kTextOnly, kTextOnly, kTextOnly, kTextOnly}));
  ASSERT_TRUE(d.doc);
  const TableSettings s;
  const std::vector<PageGeometry> three(3, full_page());

  auto mismatch = high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::vector<size_t>{0, 1, 2}), s,
                                                                      std::vector<PageGeometry>(2, full_page()));
  ASSERT_FALSE(mismatch.ok());
  EXPECT_TRUE(mismatch.error().is(PdfError::Kind::DecodeError));
  EXPECT_EQ(mismatch.error().text(), "geometry count mismatch: expected 3, got 2");

  // Page 4 alone takes the one geometry given, which decides its crop.
  auto only4 = high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::vector<size_t>{4}), s,
                                                                   std::vector<PageGeometry>{full_page()});
  ASSERT_TRUE(only4.ok());
  EXPECT_EQ(*only4, (std::vector<PageTables>{{kGrid}}));
  auto cropped = high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::vector<size_t>{4}), s,
                                                                     std::vector<PageGeometry>{cropped_page()});
  ASSERT_TRUE(cropped.ok());
  EXPECT_EQ(*cropped, (std::vector<PageTables>{{}}));

  // maxpages 2: exactly two geometries, for pages 0 and 1.
  EXPECT_FALSE(high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::nullopt, 2), s, three).ok());
  auto two = high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::nullopt, 2), s,
                                                                 std::vector<PageGeometry>(2, full_page()));
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(*two, (std::vector<PageTables>{{}, {kGrid}}));

  // All ten pages, in page order.
  auto all = high_level::extract_tables_with_document_geometries(*d.doc, ExtractOptions{}, s,
                                                                 std::vector<PageGeometry>(10, full_page()));
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ((*all)[i], (i == 1 || i == 3 || i == 4 ? PageTables{kGrid} : PageTables{})) << i;

  // Nothing selected, nothing given: no tables and no error.
  auto none = high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::vector<size_t>{}), s, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(DocumentTablesTest, ProbePolicies) {
  // A page without painted rules whose tables come from explicit lines:
  // only the probe decides whether it is searched.
  Doc d(pages_pdf({kTextOnly}));
  ASSERT_TRUE(d.doc);
  TableSettings s;
  s.vertical_strategy = s.horizontal_strategy = "explicit";
  s.explicit_vertical_lines = {ExplicitLine::coord(100), ExplicitLine::coord(200), ExplicitLine::coord(300)};
  s.explicit_horizontal_lines = {ExplicitLine::coord(92), ExplicitLine::coord(142), ExplicitLine::coord(192)};
  struct Case {
    TableProbePolicy policy;
    const char* vertical;
    bool searched;
  };
  const Case cases[] = {
      {TableProbePolicy::Auto, "explicit", false},
      {TableProbePolicy::Auto, "text", true},
      {TableProbePolicy::Always, "text", false},
      {TableProbePolicy::Never, "explicit", true},
  };
  for (const Case& c : cases) {
    TableSettings t = s;
    t.probe_policy = c.policy;
    t.vertical_strategy = c.vertical;
    auto r = high_level::extract_tables_with_document_geometries(*d.doc, ExtractOptions{}, t, std::vector{full_page()});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].empty(), !c.searched) << static_cast<int>(c.policy) << " " << c.vertical;
  }

  // The single-page road never probes: the page is searched under Auto.
  auto one = high_level::extract_tables_for_page_indexed(*d.doc, 0, full_page(), ExtractOptions{}, s);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, (PageTables{{{"Cell", ""}, {"", ""}}}));
}

TEST(DocumentTablesTest, PageErrors) {
  Doc d(pages_pdf({kRuled, kRuled, kRuled, kRuled}, {1, 3}));
  ASSERT_TRUE(d.doc);
  const TableSettings s;
  // Two pages fail: one of their errors is reported, whichever came first.
  auto failed = high_level::extract_tables_with_document_geometries(*d.doc, ExtractOptions{}, s,
                                                                    std::vector<PageGeometry>(4, full_page()));
  EXPECT_FALSE(failed.ok());
  // Without the broken pages the call succeeds.
  auto fine = high_level::extract_tables_with_document_geometries(*d.doc, selecting(std::vector<size_t>{0, 2}), s,
                                                                  std::vector<PageGeometry>(2, full_page()));
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(*fine, (std::vector<PageTables>{{kGrid}, {kGrid}}));

  // The single-page road: its own page's error, or the index error.
  EXPECT_FALSE(high_level::extract_tables_for_page_indexed(*d.doc, 1, full_page(), ExtractOptions{}, s).ok());
  auto beyond = high_level::extract_tables_for_page_indexed(*d.doc, 4, full_page(), ExtractOptions{}, s);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().text(), "page index out of range");
  auto good = high_level::extract_tables_for_page_indexed(*d.doc, 2, full_page(), ExtractOptions{}, s);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, PageTables{kGrid});
}

TEST(DocumentTablesTest, HostilePagesFinish) {
  // Page 0: rules scaled to 1e306 and then past the largest real, where
  // coordinates become infinite and NaN. Page 1: 20,000 dashes that join
  // into a grid of 40 x 40 rules (the finder's own tests take 100,000).
  std::string huge = "BT /F1 10 Tf 110 680 Td (Cell) Tj ET";
  for (int k = 0; k < 34; ++k) huge += " 1000000000 0 0 1000000000 0 0 cm";
  huge += " -1 -1 m 1 -1 l 1 1 l -1 1 l h S 0 -1 m 0 1 l S -1 0 m 1 0 l S";
  for (int k = 0; k < 3; ++k) huge += " 1000000000 0 0 1000000000 0 0 cm";
  huge += " -1 -1 2 2 re S 0 -1 m 0 1 l S";
  std::string dashes = "0.1 w";
  for (int line = 0; line < 40; ++line) {
    std::string v, h;
    for (int dash = 0; dash < 250; ++dash) {
      const std::string at = std::to_string(50 + line * 5), from = std::to_string(50 + dash * 2);
      const std::string to = std::to_string(51 + dash * 2) + ".5";
      v += at + " " + from + " m " + at + " " + to + " l ";
      h += from + " " + at + " m " + to + " " + at + " l ";
    }
    dashes += " " + v + "S " + h + "S";
  }
  Doc d(pages_pdf({huge, dashes}));
  ASSERT_TRUE(d.doc);
  auto r = high_level::extract_tables_with_document_geometries(*d.doc, ExtractOptions{}, TableSettings{},
                                                               std::vector<PageGeometry>(2, full_page()));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 2u);
  ASSERT_EQ((*r)[1].size(), 1u);
  EXPECT_EQ((*r)[1][0].size(), 39u);
}

TEST(PageTableJobTest, DefaultGeometryIsTheCollectedPageBox) {
  Doc d(pages_pdf({kRuled}));
  ASSERT_TRUE(d.doc);
  auto page = PDFPage::get_page_by_index(*d.doc, 0);
  ASSERT_TRUE(page.ok());
  const TableSettings s;
  PageArena arena;
  const high_level::PageTableRun run{s, LAParams{}, true, true, false};
  auto tables = high_level::extract_page_tables(*d.doc, *page, 0, std::nullopt, run, arena);
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(*tables, PageTables{kGrid});
  // The arena is reset and reused for the next page.
  auto again = high_level::extract_page_tables(*d.doc, *page, 0, cropped_page(), run, arena);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->empty());
}

// A stopped call or stream gets no tables from a page: its job gives up
// between the stages instead of finishing the page for nothing.
TEST(PageTableJobTest, ACancelledJobStopsBetweenStages) {
  Doc d(pages_pdf({kRuled}));
  ASSERT_TRUE(d.doc);
  auto page = PDFPage::get_page_by_index(*d.doc, 0);
  ASSERT_TRUE(page.ok());
  const TableSettings s;
  PageArena arena;
  for (bool probe : {true, false}) {
    const high_level::PageTableRun run{s, LAParams{}, true, probe, false};
    CancelToken token;
    token.cancel();
    CancelScope scope(&token);
    auto tables = high_level::extract_page_tables(*d.doc, *page, 0, std::nullopt, run, arena);
    ASSERT_FALSE(tables.ok());
    EXPECT_EQ(tables.error().text(), CancelToken::kMessage);
  }
}

}  // namespace
}  // namespace vostrel
