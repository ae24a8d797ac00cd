#include "api/page_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/ordered_stream.h"
#include "api/stream.h"
#include "api/stream_scheduler.h"
#include "api_test_docs.h"
#include "layout/types/lt_text_box.h"

namespace vostrel {
namespace {

using namespace std::chrono_literals;
using test::multi_page_pdf;
using test::open_pdf;

std::vector<size_t> iota(size_t n) {
  std::vector<size_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Waits until `done` holds, for at most `limit`.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits until `counter` has not moved for a while, and gives its value.
size_t settled(const std::atomic<size_t>& counter) {
  size_t last = counter.load();
  for (int quiet = 0; quiet < 20;) {
    std::this_thread::sleep_for(10ms);
    const size_t now = counter.load();
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  return last;
}

using IndexStream = stream::OrderedStream<size_t>;

// A stream whose page job returns the page index, after `job` ran on it.
IndexStream index_stream(PDFDocument::Ptr doc, std::vector<size_t> order, size_t threads,
                         std::function<void(size_t)> job) {
  auto s = IndexStream::start(std::move(doc), std::move(order), threads,
                              [job](const PDFDocument&, const PDFPage&, size_t i, PageArena&) -> Result<size_t> {
                                job(i);
                                return i;
                              });
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().to_string());
  return std::move(s).value();
}

std::string page_text(const LTPage& page) {
  std::string out;
  for (const LTItem& item : page.container.items)
    if (const auto* box = std::get_if<TextBoxType>(&item)) out += get_text(*box);
  return out;
}

// Pages of very different cost on many threads still come out in page order,
// and nothing comes after the end.
TEST(PageStream, ResultsComeInPageOrderWhateverTheCost) {
  auto doc = open_pdf(multi_page_pdf(60));
  ASSERT_TRUE(doc);
  std::mt19937 rng(3);
  std::vector<int> cost(60);
  for (int& c : cost) c = static_cast<int>(rng() % 4);
  cost[0] = 30;  // the first page is the slowest: everything else waits in the buffer
  std::vector<size_t> order = iota(60);
  order.erase(order.begin() + 10, order.begin() + 20);  // a selection, not all pages
  IndexStream s = index_stream(doc, order, 8, [&](size_t i) { std::this_thread::sleep_for(cost[i] * 1ms); });
  for (size_t expected : order) {
    auto item = s.next();
    ASSERT_TRUE(item.has_value()) << expected;
    EXPECT_EQ(item->first, expected);
    ASSERT_TRUE(item->second.ok());
    EXPECT_EQ(*item->second, expected);
  }
  EXPECT_GT(s.max_buffered(), 0u);
  EXPECT_FALSE(s.next().has_value());
  EXPECT_FALSE(s.next().has_value());
}

TEST(PageStream, LaysOutTheSelectedPagesInOrder) {
  auto doc = open_pdf(multi_page_pdf(6, {}, [](size_t i) {
    std::string s = "Page " + std::to_string(i);
    if (i == 1)  // a page far slower than the others
      for (int k = 0; k < 150; ++k) s += ") Tj 0 -14 Td (more text on the slow page " + std::to_string(k);
    return s;
  }));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  options.page_numbers = std::vector<size_t>{4, 1, 3};
  auto s = stream::extract_pages_stream_from_doc(doc, options);
  ASSERT_TRUE(s.ok()) << s.error().to_string();
  EXPECT_EQ(s->order(), (std::vector<size_t>{1, 3, 4}));
  for (int pageid : {2, 4, 5}) {
    auto page = s->next();
    ASSERT_TRUE(page && page->ok());
    EXPECT_EQ((*page)->pageid, pageid);
    EXPECT_EQ(page_text(**page).substr(0, 6), "Page " + std::to_string(pageid - 1));
  }
  EXPECT_FALSE(s->next().has_value());
  // Every page the stream fetched went into the document's page cache.
  EXPECT_TRUE(eventually([&] { return doc->get_cached_page(4) != nullptr; }));
  EXPECT_EQ(doc->get_cached_page(0), nullptr);
}

TEST(PageStream, AnUnfetchablePageEndsTheStreamAtItsTurn) {
  auto doc = open_pdf(multi_page_pdf(4, {2}));
  ASSERT_TRUE(doc);
  auto s = stream::extract_pages_stream_from_doc(doc, ExtractOptions::make_default());
  ASSERT_TRUE(s.ok());
  for (int pageid : {1, 2}) {
    auto page = s->next();
    ASSERT_TRUE(page && page->ok());
    EXPECT_EQ((*page)->pageid, pageid);
  }
  auto error = s->next();
  ASSERT_TRUE(error.has_value());
  ASSERT_FALSE(error->ok());
  EXPECT_EQ(error->error().text(), "MediaBox missing");
  EXPECT_FALSE(s->next().has_value());
  EXPECT_FALSE(s->next().has_value());
}

// A job that throws gives its page a DecodeError at its turn instead of a
// stream that ends early without a word.
TEST(PageStream, AThrowingJobBecomesItsPagesError) {
  auto doc = open_pdf(multi_page_pdf(5));
  ASSERT_TRUE(doc);
  IndexStream s = index_stream(doc, iota(5), 3, [](size_t i) {
    if (i == 2) throw std::runtime_error("job failed on page 2");
  });
  EXPECT_EQ(*s.next()->second, 0u);
  EXPECT_EQ(*s.next()->second, 1u);
  auto error = s.next();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->first, 2u);
  ASSERT_FALSE(error->second.ok());
  EXPECT_EQ(error->second.error().kind(), PdfError::Kind::DecodeError);
  EXPECT_EQ(error->second.error().text(), "job failed on page 2");
  EXPECT_FALSE(s.next().has_value());
}

TEST(PageStream, NoSelectedPagesEndsAtOnce) {
  auto doc = open_pdf(multi_page_pdf(3));
  ASSERT_TRUE(doc);
  ExtractOptions none;
  none.page_numbers = std::vector<size_t>{};
  auto s = stream::extract_pages_stream_from_doc(doc, none);
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->next().has_value());

  auto empty = open_pdf(test::PdfBuilder()
                            .set(1, "<< /Type /Catalog /Pages 2 0 R >>")
                            .set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                            .build());
  ASSERT_TRUE(empty);
  auto s2 = stream::extract_pages_stream_from_doc(empty, ExtractOptions::make_default());
  ASSERT_TRUE(s2.ok());
  EXPECT_FALSE(s2->next().has_value());
}

// Dropping a stream stops its workers and its producer: the document handle
// they share is released soon after, with most pages never laid out.
TEST(PageStream, DroppingTheStreamStopsTheWorkers) {
  auto doc = open_pdf(multi_page_pdf(400));
  ASSERT_TRUE(doc);
  std::weak_ptr<PDFDocument> watch = doc;
  std::atomic<size_t> runs{0};
  {
    IndexStream s = index_stream(doc, iota(400), 4, [&](size_t) {
      runs.fetch_add(1);
      std::this_thread::sleep_for(2ms);
    });
    doc.reset();
    ASSERT_TRUE(s.next().has_value());
  }
  EXPECT_TRUE(eventually([&] { return watch.expired(); })) << "the producer is still running";
  EXPECT_LT(runs.load(), 400u);
  const size_t after = runs.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs.load(), after);
}

// A consumer that stops reading leaves at most 50 results waiting in the
// channel (plus one finished page per worker, blocked in its send); reading
// on then gets every page.
TEST(PageStream, AnIdleConsumerHoldsBackTheWorkers) {
  auto doc = open_pdf(multi_page_pdf(300));
  ASSERT_TRUE(doc);
  std::atomic<size_t> runs{0};
  constexpr size_t kThreads = 4;
  IndexStream s = index_stream(doc, iota(300), kThreads, [&](size_t) { runs.fetch_add(1); });
  const size_t waiting = settled(runs);
  EXPECT_GE(waiting, stream::kStreamChannelCapacity);
  EXPECT_LE(waiting, stream::kStreamChannelCapacity + kThreads);
  for (size_t i = 0; i < 300; ++i) {
    auto item = s.next();
    ASSERT_TRUE(item.has_value()) << i;
    EXPECT_EQ(item->first, i);
  }
  EXPECT_FALSE(s.next().has_value());
}

size_t native_threads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// However many streams are open, the process computes their pages on one
// bounded set of threads; and a stream nobody reads holds none of them, so
// every other stream still runs to its end.
TEST(PageStream, ManyOpenStreamsShareOneBoundedSetOfThreads) {
  auto doc = open_pdf(multi_page_pdf(60));
  ASSERT_TRUE(doc);
  StreamScheduler& scheduler = StreamScheduler::instance();
  const size_t before = native_threads();
  std::atomic<size_t> running{0};
  std::atomic<size_t> most{0};
  std::vector<IndexStream> streams;
  for (int k = 0; k < 100; ++k)
    streams.push_back(index_stream(doc, iota(60), 8, [&](size_t) {
      const size_t now = running.fetch_add(1) + 1;
      size_t seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(1ms);
      running.fetch_sub(1);
    }));
  for (IndexStream& s : streams) ASSERT_TRUE(s.next().has_value());
  EXPECT_LE(native_threads(), before + scheduler.max_threads());
  EXPECT_LE(scheduler.thread_count(), scheduler.max_threads());
  // Read round-robin: every stream gives every page, in order.
  for (size_t i = 1; i < 60; ++i)
    for (IndexStream& s : streams) {
      auto item = s.next();
      ASSERT_TRUE(item.has_value());
      ASSERT_EQ(item->first, i);
    }
  for (IndexStream& s : streams) EXPECT_FALSE(s.next().has_value());
  EXPECT_LE(most.load(), scheduler.max_threads());
}

// A stream of its own starts a thread per page that can be claimed, not one
// more: a thread started once every page is taken would find nothing to do.
TEST(PageStream, AStreamOfItsOwnStartsNoThreadForNoPage) {
  auto doc = open_pdf(multi_page_pdf(3));
  ASSERT_TRUE(doc);
  for (size_t pages : {1, 2}) {
    const size_t before = native_threads();
    std::atomic<size_t> most{0};
    auto s = IndexStream::start(
        doc, iota(pages), 8,
        [&](const PDFDocument&, const PDFPage&, size_t i, PageArena&) -> Result<size_t> {
          // Long enough for any thread started meanwhile to be listed.
          std::this_thread::sleep_for(50ms);
          size_t now = native_threads();
          size_t seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          return i;
        },
        stream::StreamThreads::Own);
    ASSERT_TRUE(s.ok());
    for (size_t i = 0; i < pages; ++i) ASSERT_TRUE(s->next().has_value());
    EXPECT_FALSE(s->next().has_value());
    EXPECT_LE(most.load(), before + pages) << pages << " pages";
  }
}

TEST(PageStream, AStreamNobodyReadsDoesNotHoldUpAnother) {
  auto doc = open_pdf(multi_page_pdf(300));
  ASSERT_TRUE(doc);
  std::vector<IndexStream> idle;
  for (int k = 0; k < 4; ++k) idle.push_back(index_stream(doc, iota(300), 8, [](size_t) {}));
  IndexStream s = index_stream(doc, iota(300), 8, [](size_t) {});
  for (size_t i = 0; i < 300; ++i) {
    auto item = s.next();
    ASSERT_TRUE(item.has_value()) << i;
    EXPECT_EQ(item->first, i);
  }
}

// A page in the making sees the cancel of a dropped stream at its next check
// (the interpreter checks every few thousand operators).
TEST(PageStream, DroppingTheStreamStopsThePageInTheMaking) {
  auto doc = open_pdf(multi_page_pdf(3));
  ASSERT_TRUE(doc);
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  {
    IndexStream s = index_stream(doc, {0}, 1, [&](size_t) {
      started = true;
      const auto limit = std::chrono::steady_clock::now() + 20s;
      while (!CancelScope::requested() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
      stopped = CancelScope::requested();
    });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
  }
  EXPECT_TRUE(eventually([&] { return stopped.load(); }, 5s));
}

// stop_and_wait returns only once no page of the stream is in the making.
TEST(PageStream, StopAndWaitWaitsForThePagesInTheMaking) {
  auto doc = open_pdf(multi_page_pdf(20));
  ASSERT_TRUE(doc);
  std::atomic<size_t> inside{0};
  IndexStream s = index_stream(doc, iota(20), 4, [&](size_t) {
    inside.fetch_add(1);
    std::this_thread::sleep_for(20ms);
    inside.fetch_sub(1);
  });
  ASSERT_TRUE(s.next().has_value());
  s.stop_and_wait();
  EXPECT_EQ(inside.load(), 0u);
}

}  // namespace
}  // namespace vostrel
