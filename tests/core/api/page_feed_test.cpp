#include "api/page_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vostrel {
namespace {

using Feed = PageFeed<std::string>;

// Takers run while the pages are published: each page is taken once, in
// walk order, and its result is read back in order as it completes.
TEST(PageFeed, EachPageTakenOnceWhilePublishedAndReadBackInOrder) {
  constexpr size_t kPages = 2000;
  Feed feed;
  std::vector<std::atomic<int>> taken(kPages);
  std::vector<std::thread> takers;
  for (int t = 0; t < 4; ++t)
    takers.emplace_back([&] {
      size_t last = 0;
      bool first = true;
      while (Feed::Entry* e = feed.take()) {
        // One taker sees its pages in rising order.
        EXPECT_TRUE(first || e->position > last);
        first = false;
        last = e->position;
        ++taken[e->position];
        e->result.emplace("page " + std::to_string(e->position));
        feed.complete(*e);
      }
    });
  size_t read = 0;
  std::string joined;
  for (size_t i = 0; i < kPages; ++i) {
    feed.publish(i, PDFPage());
    for (size_t n = feed.done_from(read); n > 0; --n, ++read) joined += **feed[read].result;
  }
  feed.close();
  for (auto& t : takers) t.join();
  for (size_t n = feed.done_from(read); n > 0; --n, ++read) joined += **feed[read].result;
  EXPECT_EQ(read, kPages);
  std::string expected;
  for (size_t i = 0; i < kPages; ++i) {
    EXPECT_EQ(taken[i].load(), 1) << i;
    expected += "page " + std::to_string(i);
  }
  EXPECT_EQ(joined, expected);
}

// done_from stops at the first page not complete, even with later ones done.
TEST(PageFeed, DoneCountStopsAtTheFirstPageNotComplete) {
  Feed feed;
  for (size_t i = 0; i < 4; ++i) feed.publish(i, PDFPage());
  std::vector<Feed::Entry*> e;
  for (size_t i = 0; i < 4; ++i) e.push_back(feed.take());
  feed.complete(*e[1]);
  feed.complete(*e[2]);
  EXPECT_EQ(feed.done_from(0), 0u);
  EXPECT_EQ(feed.done_from(1), 2u);
  feed.complete(*e[0]);
  EXPECT_EQ(feed.done_from(0), 3u);
}

// Closing wakes takers that wait for the walk; abandoning leaves the pages
// not yet taken to nobody.
TEST(PageFeed, CloseWakesWaitingTakersAndAbandonTakesNothingMore) {
  Feed feed;
  std::atomic<size_t> got{0};
  std::thread waiter([&] {
    while (feed.take()) ++got;
  });
  feed.publish(0, PDFPage());
  while (got.load() < 1) std::this_thread::yield();
  feed.close();
  waiter.join();
  EXPECT_EQ(got.load(), 1u);

  Feed left;
  for (size_t i = 0; i < 3; ++i) left.publish(i, PDFPage());
  ASSERT_NE(left.take(), nullptr);
  left.close(true);
  EXPECT_EQ(left.take(), nullptr);
  EXPECT_EQ(left.size(), 3u);
}

}  // namespace
}  // namespace vostrel
