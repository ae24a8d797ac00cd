/*
 * Exercises the page and text calls of high_level on small PDFs built in memory, from choosing the
 * pages to visit, through laying out one page, to the joined text of a whole document. Most tests
 * build the bytes, open them, run one call and compare the outcome with an exact string, count or
 * error. Results computed under one condition serve as the reference for the same call under
 * another: one processor against several, or an undisturbed run against a cancelled one. Tests
 * that change the thread's affinity or the environment put it back, because the tests that follow
 * run in the same process.
 */
#include "api/high_level.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_test_docs.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_page_aggregator.h"
#include "converter/base/pdf_table_collector.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_resource_manager.h"
#include "support/pdf_builder.h"
#include "utils/cancel_token.h"

namespace vostrel {
namespace {

using test::multi_page_pdf;
using test::PdfBuilder;

// `broken` holds zero-based page indexes. Such a page stays in the page index but fails with
// "MediaBox missing" once it is fetched.
std::string pages_pdf_with(size_t n, const std::vector<size_t>& broken) {
  return multi_page_pdf(n, broken, [](size_t i) {
    // Every fifth page shows many lines, so pages finish out of order.
    std::string s = "Page " + std::to_string(i);
    if (i % 5 == 0)
      for (int k = 0; k < 30; ++k) s += ") Tj 0 -14 Td (line " + std::to_string(k);
    return s;
  });
}

PDFDocument::Ptr open(const std::string& bytes) { return test::open_pdf(bytes); }

// For `page_numbers`, nullopt means no filter while an empty list selects no page at all. For
// `maxpages`, 0 means no cap.
ExtractOptions with(std::optional<std::vector<size_t>> page_numbers, size_t maxpages) {
  ExtractOptions o;
  o.page_numbers = std::move(page_numbers);
  o.maxpages = maxpages;
  return o;
}

TEST(BuildPageOrder, UsesThePageIndexOfTheDocument) {
  auto doc = open(multi_page_pdf(5, {2}));
  ASSERT_TRUE(doc);
  using V = std::vector<size_t>;
  // Page 2 cannot be built, but the order needs only the index.
  EXPECT_EQ(high_level::build_page_order(*doc, ExtractOptions::make_default()), (V{0, 1, 2, 3, 4}));
  // The list acts as a set: it comes back sorted, the repeated 1 counts once, and 99 is dropped
  // without an error because the document has five pages.
  EXPECT_EQ(high_level::build_page_order(*doc, with(V{3, 1, 1, 99}, 0)), (V{1, 3}));
  // The cap counts pages in document order, after sorting: {4, 0, 2} becomes {0, 2, 4} and then
  // {0, 2}, not {4, 0}.
  EXPECT_EQ(high_level::build_page_order(*doc, with(V{4, 0, 2}, 2)), (V{0, 2}));
  EXPECT_EQ(high_level::build_page_order(*doc, with(V{}, 0)), V{});

  // A page tree without kids still opens, and its order is empty rather than an error.
  auto empty = open(PdfBuilder()
                        .set(1, "<< /Type /Catalog /Pages 2 0 R >>")
                        .set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                        .build());
  ASSERT_TRUE(empty);
  EXPECT_EQ(high_level::build_page_order(*empty, ExtractOptions::make_default()), V{});
}

TEST(ProcessPage, NumbersThePageAndAnalysesOnlyWithParameters) {
  auto doc = open(multi_page_pdf(2));
  ASSERT_TRUE(doc);
  auto page = PDFPage::get_page_by_index(*doc, 1);
  ASSERT_TRUE(page.ok());
  // One arena serves all three blocks. The braces end the life of each converter and its result
  // before the arena is reset, so nothing built on it is used after its memory is given back.
  PageArena arena;
  {
    auto rsrcmgr = PDFResourceManager::with_caching(true);
    PDFPageAggregator analysed(LAParams{}, 2, arena);
    auto result = high_level::process_page(*page, analysed, rsrcmgr, *doc);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->pageid, 2);
    // Layout analysis gathers the six characters of "Page 1" into a single text box.
    ASSERT_EQ(result->container.items.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TextBoxType>(result->container.items[0]));
  }
  arena.reset();
  {
    auto rsrcmgr = PDFResourceManager::with_caching(false);
    // The number 7 differs from the page's place in the document on purpose: `pageid` is whatever
    // number the aggregator was given, not something derived from the page.
    PDFPageAggregator raw(std::nullopt, 7, arena);
    auto result = high_level::process_page(*page, raw, rsrcmgr, *doc);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->pageid, 7);
    ASSERT_EQ(result->container.items.size(), 6u);  // "Page 1": characters only
    EXPECT_TRUE(std::holds_alternative<LTChar>(result->container.items[0]));
  }
  arena.reset();
  {
    auto rsrcmgr = PDFResourceManager::with_caching(true);
    PDFTableCollector collector(LAParams{}, 3, arena);
    auto result = high_level::process_page_arena(*page, collector, rsrcmgr, *doc);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->pageid, 3);
    // Even with layout parameters the collector keeps one item for each character of "Page 1",
    // unlike the single box of the first block.
    EXPECT_EQ(result->items.size(), 6u);
  }
}

TEST(DefaultThreadCount, AtLeastOne) { EXPECT_GE(high_level::default_thread_count(), 1u); }

TEST(TextWorkerCount, OneWorkerPerTwoPagesWithinTheProcessors) {
  struct Case {
    size_t pages, processors, workers;
  };
  // The expected count is half the pages, rounded down, limited to the processors and then raised
  // to at least 1. Nine pages on 8 processors give 4 workers, 400 pages give 8, and a processor
  // count of 0 still gives 1.
  const Case cases[] = {
      {1, 8, 1}, {2, 8, 1}, {3, 8, 1}, {4, 8, 2}, {9, 8, 4}, {16, 8, 8}, {400, 8, 8}, {400, 1, 1},
      {400, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(high_level::text_worker_count(c.pages, c.processors), c.workers)
        << c.pages << " pages on " << c.processors;
}

TEST(ExtractText, PagesInOrderEachFollowedByAFormFeed) {
  auto doc = open(multi_page_pdf(3));
  ASSERT_TRUE(doc);
  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  // The one text box of each page ends with its line feed, then the box's
  // newline, then the page's form feed.
  EXPECT_EQ(*text, "Page 0\n\n\x0cPage 1\n\n\x0cPage 2\n\n\x0c");
}

TEST(ExtractText, SelectionByPageNumbersAndMaximumCount) {
  auto doc = open(multi_page_pdf(4));
  ASSERT_TRUE(doc);
  using V = std::vector<size_t>;
  struct Case {
    ExtractOptions options;
    std::string expected;
  };
  // Sorting and dropping missing pages come before the cap, so {3, 2, 7} with a maximum of 1
  // yields page 2, not page 3. An empty selection succeeds with an empty string, without even a
  // form feed.
  const Case cases[] = {
      {with(V{1, 0}, 0), "Page 0\n\n\x0cPage 1\n\n\x0c"},  // a filter, not an order
      {with(std::nullopt, 1), "Page 0\n\n\x0c"},
      {with(V{3, 2, 7}, 1), "Page 2\n\n\x0c"},
      {with(V{}, 0), ""},
  };
  for (const auto& c : cases) {
    auto text = high_level::extract_text_with_document(*doc, c.options);
    ASSERT_TRUE(text.ok()) << text.error().to_string();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(ExtractText, PageWithoutTextGivesOnlyItsFormFeed) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  // This page has no /Contents at all, while the next one only draws paths. Neither is an error,
  // and each still adds its form feed, so counting form feeds counts pages.
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
  b.set(5, PdfBuilder::stream("", "0 0 m 100 100 l S 10 10 50 50 re f"));
  auto doc = open(b.build());
  ASSERT_TRUE(doc);
  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  EXPECT_EQ(*text, "\x0c\x0c");
}

TEST(ExtractText, FirstErrorInPageOrderOnlyForSelectedPages) {
  auto doc = open(multi_page_pdf(5, {2, 4}));
  ASSERT_TRUE(doc);
  using V = std::vector<size_t>;

  auto all = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_FALSE(all.ok());
  EXPECT_TRUE(all.error().is(PdfError::Kind::SyntaxError));
  EXPECT_EQ(all.error().text(), "MediaBox missing");

  // The broken pages are not selected: their errors are never reported.
  auto filtered = high_level::extract_text_with_document(*doc, with(V{0, 1, 3}, 0));
  ASSERT_TRUE(filtered.ok()) << filtered.error().to_string();
  EXPECT_EQ(*filtered, "Page 0\n\n\x0cPage 1\n\n\x0cPage 3\n\n\x0c");

  // The cap stops the walk at page 2, which is fetched and discarded.
  auto capped = high_level::extract_text_with_document(*doc, with(std::nullopt, 2));
  ASSERT_TRUE(capped.ok()) << capped.error().to_string();
  EXPECT_EQ(*capped, "Page 0\n\n\x0cPage 1\n\n\x0c");

  // Page 3 is fine, but page 4 fails, and one failing selected page fails the whole call: no
  // partial text comes back.
  auto fourth = high_level::extract_text_with_document(*doc, with(V{4, 3}, 0));
  ASSERT_FALSE(fourth.ok());
  EXPECT_EQ(fourth.error().text(), "MediaBox missing");
}

TEST(ExtractText, ManyPagesComeBackInPageOrder) {
  constexpr size_t kPages = 300;
  auto doc = open(multi_page_pdf(kPages, {}, [](size_t i) {
    // Uneven pages: every seventh shows many lines, so workers finish out of order.
    std::string s = "Page " + std::to_string(i);
    if (i % 7 == 0)
      for (int k = 0; k < 45; ++k) s += ") Tj 0 -14 Td (line " + std::to_string(k);
    return s;
  }));
  ASSERT_TRUE(doc);
  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  size_t pos = 0;
  // `pos` is the start of page i's text. Each round checks the title there and then steps past the
  // next form feed. The assertion on `ff` must come first, since npos + 1 would wrap to 0 and
  // restart the search at the beginning.
  for (size_t i = 0; i < kPages; ++i) {
    const std::string head = "Page " + std::to_string(i);
    ASSERT_EQ(text->compare(pos, head.size(), head), 0) << "page " << i;
    const size_t ff = text->find('\x0c', pos);
    ASSERT_NE(ff, std::string::npos);
    pos = ff + 1;
  }
  // Ending exactly at the end of the text rules out extra pages or trailing output.
  EXPECT_EQ(pos, text->size());
}

// Limits the calling thread to `n` of the processors it may use, for the
// scope: a call's worker count follows the caller's affinity.
class ProcessorLimit {
 public:
  // Picks the lowest-numbered processors of the current mask: from {2, 3, 5} with n = 2 it takes
  // {2, 3}. If the mask cannot be read, holds fewer than n or cannot be set, ok() is false and the
  // affinity is unchanged. Threads started by the limited thread inherit the smaller mask.
  explicit ProcessorLimit(size_t n) {
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    size_t taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < n; ++c)
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &chosen);
        ++taken;
      }
    ok_ = taken == n && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
  }
  // Restores only after a successful change; after a failed read `saved_` holds nothing usable.
  ~ProcessorLimit() {
    if (ok_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool ok() const { return ok_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

// From twice as many pages as processors on, workers start while the walk
// goes on and the calling thread takes pages too: the text, the errors and
// the selection are those of one worker.
TEST(ExtractText, WorkersStartedDuringTheWalkChangeNothing) {
  if (high_level::default_thread_count() < 2) GTEST_SKIP() << "one processor";
  using V = std::vector<size_t>;
  struct Case {
    const char* name;
    size_t pages;
    std::vector<size_t> broken;
    ExtractOptions options;
  };
  // Four pages are exactly twice the two processors of the first limit below, the smallest
  // document that takes this path there. In the cap case, pages 0 to 49 fill the maximum of 50, so
  // the broken page 50 must not surface as an error.
  const std::vector<Case> cases = {
      {"all pages", 120, {}, ExtractOptions::make_default()},
      {"exactly the start", 4, {}, ExtractOptions::make_default()},
      {"broken page after the start", 60, {41}, ExtractOptions::make_default()},
      {"broken pages not selected", 60, {7, 41}, with(V{0, 1, 2, 3, 4, 5, 6, 40, 42, 59, 58}, 0)},
      {"broken page past the cap", 60, {50}, with(std::nullopt, 50)},
      {"last page broken", 30, {29}, ExtractOptions::make_default()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open(pages_pdf_with(c.pages, c.broken));
    ASSERT_TRUE(doc);
    Result<std::string> one = PdfError::decode_error("not run");
    {
      // This limit must end before the loop below. A new limit chooses from the mask then in
      // force, so asking for 2 processors inside a limit of 1 would fail.
      ProcessorLimit limit(1);
      ASSERT_TRUE(limit.ok());
      one = high_level::extract_text_with_document(*doc, c.options);
    }
    for (size_t n : {size_t{2}, high_level::default_thread_count()}) {
      ProcessorLimit limit(n);
      ASSERT_TRUE(limit.ok());
      auto many = high_level::extract_text_with_document(*doc, c.options);
      // Must stop the test on a mismatch, because the branches below read the value or the error
      // of both results according to `one` alone.
      ASSERT_EQ(many.ok(), one.ok()) << n << " processors";
      if (one.ok())
        EXPECT_EQ(*many, *one) << n << " processors";
      else
        EXPECT_EQ(many.error().to_string(), one.error().to_string()) << n << " processors";
    }
  }
}

// A cancel that lands while workers run and the walk goes on ends the call
// with the cancel's error, or it finished first; it never hangs.
TEST(ExtractText, CancelWhileWorkersAndWalkRunEndsTheCall) {
  if (high_level::default_thread_count() < 2) GTEST_SKIP() << "one processor";
  // Heavy pages, so that most cancels land after the walk, inside a page.
  auto doc = open(multi_page_pdf(400, {}, [](size_t i) {
    std::string s = "Page " + std::to_string(i);
    for (int k = 0; k < 150; ++k) s += ") Tj 0 -4 Td (line " + std::to_string(k) + " of many words";
    return s;
  }));
  ASSERT_TRUE(doc);
  // The undisturbed text is the reference: a call that outruns its cancel must return all of it,
  // never a shortened text.
  const std::string full = *high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  for (int delay_us : {0, 1000, 3000, 10000, 30000}) {
    auto token = std::make_shared<CancelToken>();
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      token->cancel();
    });
    Result<std::string> r = PdfError::decode_error("not run");
    {
      CancelScope scope(token.get());
      r = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
    }
    // Joining comes before the checks and before `token` leaves scope: the thread uses `token` by
    // reference, and destroying a thread that is still joinable would end the program.
    canceller.join();
    if (r.ok())
      EXPECT_EQ(*r, full) << delay_us;
    else
      EXPECT_EQ(r.error().to_string(), "decode error: cancelled") << delay_us;
  }
}

// The diagnostics switch is read once by the calling thread and handed to every
// page job, so workers never read the environment themselves.
TEST(ExtractText, DiagnosticsFollowTheSwitchReadAtTheStart) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /XObject << /X1 5 0 R >> >> >>");
  b.set(4, PdfBuilder::stream("", "/X1 Do"));
  b.set(5, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 5 5 l S"));
  const std::string pdf = b.build();
  auto doc = PDFDocument::new_with_cache(Bytes(pdf.begin(), pdf.end()), "", 1024);
  ASSERT_TRUE(doc.ok());

  ::setenv("VOSTREL_DEBUG_XOBJ", "1", 1);
  // The capture has to start before the call, since only output written between here and
  // GetCapturedStderr is collected.
  testing::internal::CaptureStderr();
  auto on = high_level::extract_text_with_document(**doc, ExtractOptions{});
  std::string printed = testing::internal::GetCapturedStderr();
  ::unsetenv("VOSTREL_DEBUG_XOBJ");
  // Asserting only after the variable is removed keeps a failed call from leaving it set for later
  // tests.
  ASSERT_TRUE(on.ok());
  EXPECT_NE(printed.find("Do XObject: X1\n"), std::string::npos) << printed;

  // The same open document is used again, so this also shows that the switch belongs to each call
  // and is not remembered by the document.
  testing::internal::CaptureStderr();
  auto off = high_level::extract_text_with_document(**doc, ExtractOptions{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(off.ok());
}

}  // namespace
}  // namespace vostrel
