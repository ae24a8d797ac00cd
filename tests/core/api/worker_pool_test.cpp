/*
 * Checks a thread pool, the cancel tokens its jobs see, and a bounded channel between threads. A
 * pool job is called with an index and a slot; map puts each index's value or error at that index,
 * while start and finish split a batch into handing out and waiting. A cancel scope makes a token
 * current on the caller's thread, and map lets its jobs see the same token. State shared with jobs
 * is atomic, and locals captured by reference stay alive until the batch has ended.
 */
#include "api/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "api/bounded_channel.h"

namespace vostrel {
namespace {

TEST(AvailableProcessors, AtLeastOne) {
  const size_t n = available_processor_count();
  EXPECT_GE(n, 1u);
  // hardware_concurrency may return 0 when it cannot tell, so the bound is raised to 1 first. A
  // smaller n passes.
  EXPECT_LE(n, static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(WorkerPool, ZeroThreadsMeansOne) {
  auto pool = WorkerPool::create(0);
  ASSERT_TRUE(pool.ok());
  EXPECT_EQ((*pool)->size(), 1u);
}

TEST(WorkerPool, InlinePoolRunsOnTheCallerAndKeepsErrorsPerIndex) {
  for (size_t wanted : {0u, 1u}) {
    auto pool = WorkerPool::create_or_inline(wanted);
    ASSERT_TRUE(pool.ok());
    EXPECT_EQ((*pool)->size(), 1u);
    const auto caller = std::this_thread::get_id();
    auto out = (*pool)->map<int>(4, [&](size_t i, size_t slot) -> Result<int> {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(slot, 0u);
      // The throw may cost index 2 alone: out[3] must still hold 3, so the batch goes on past a
      // failed job.
      if (i == 2) throw std::runtime_error("page two broke");
      return static_cast<int>(i);
    });
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(*out[3], 3);
    ASSERT_FALSE(out[2].ok());
    EXPECT_NE(out[2].error().to_string().find("page two broke"), std::string::npos);
  }
  auto threaded = WorkerPool::create_or_inline(3);
  ASSERT_TRUE(threaded.ok());
  EXPECT_EQ((*threaded)->size(), 3u);
  // Atomic because jobs on several threads may write it.
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  (*threaded)->run(50, [&](size_t, size_t) {
    if (std::this_thread::get_id() == caller) on_caller = true;
  });
  EXPECT_FALSE(on_caller.load());
}

TEST(WorkerPool, MapKeepsInputOrderUnderManyThreads) {
  auto pool = WorkerPool::create(16);
  ASSERT_TRUE(pool.ok());
  constexpr size_t kCount = 2000;
  std::atomic<size_t> calls{0};
  auto out = (*pool)->map<size_t>(kCount, [&](size_t i, size_t slot) -> Result<size_t> {
    EXPECT_LT(slot, 16u);
    calls.fetch_add(1);
    // Uneven work, so later indices often finish first.
    if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The value depends on the index alone, so a misplaced result shows: out[5] must be 15
    // whichever thread ran it.
    return i * 3;
  });
  // Catches an index that ran twice, which the results alone would not show.
  EXPECT_EQ(calls.load(), kCount);
  ASSERT_EQ(out.size(), kCount);
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(out[i].ok());
    EXPECT_EQ(*out[i], i * 3);
  }
}

TEST(WorkerPool, SlotsAreExclusiveWhileAJobRuns) {
  auto pool = WorkerPool::create(8);
  ASSERT_TRUE(pool.ok());
  std::vector<std::atomic<int>> busy(8);
  std::atomic<bool> overlap{false};
  (*pool)->run(500, [&](size_t, size_t slot) {
    // fetch_add returns the count before the add, so anything but 0 means another job is inside
    // this slot right now.
    if (busy[slot].fetch_add(1) != 0) overlap = true;
    // Yielding between the add and the subtract gives a second job more chance to meet the first.
    std::this_thread::yield();
    busy[slot].fetch_sub(1);
  });
  EXPECT_FALSE(overlap.load());
}

TEST(WorkerPool, ThrowingJobBecomesThatIndexError) {
  auto pool = WorkerPool::create(4);
  ASSERT_TRUE(pool.ok());
  auto out = (*pool)->map<int>(10, [](size_t i, size_t) -> Result<int> {
    if (i == 3) throw std::runtime_error("No result available");
    // A returned error keeps its own kind, while the exception above is turned into a DecodeError
    // carrying its message.
    if (i == 5) return PdfError::syntax_error("bad page");
    return static_cast<int>(i);
  });
  ASSERT_EQ(out.size(), 10u);
  ASSERT_FALSE(out[3].ok());
  EXPECT_TRUE(out[3].error().is(PdfError::Kind::DecodeError));
  EXPECT_EQ(out[3].error().text(), "No result available");
  ASSERT_FALSE(out[5].ok());
  EXPECT_TRUE(out[5].error().is(PdfError::Kind::SyntaxError));
  for (size_t i : {0u, 1u, 2u, 4u, 6u, 9u}) {
    ASSERT_TRUE(out[i].ok());
    EXPECT_EQ(*out[i], static_cast<int>(i));
  }
}

TEST(WorkerPool, ReusedForSeveralBatchesAndEmptyBatch) {
  auto pool = WorkerPool::create(3);
  ASSERT_TRUE(pool.ok());
  EXPECT_TRUE((*pool)->run(0, [](size_t, size_t) { FAIL(); }).empty());
  for (int round = 0; round < 50; ++round) {
    std::atomic<size_t> sum{0};
    (*pool)->run(100, [&](size_t i, size_t) { sum += i; });
    // 0 + 1 + ... + 99 = 4950; run must have ended its jobs by now, as sum dies with the round.
    ASSERT_EQ(sum.load(), 4950u);
  }
}

// start hands the batch out and returns while its jobs still wait for the
// caller; finish waits for them. finish alone returns at once.
TEST(WorkerPool, StartReturnsWhileJobsRunAndFinishWaitsForThem) {
  auto pool = WorkerPool::create(3);
  ASSERT_TRUE(pool.ok());
  (*pool)->finish();
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> go{false};
    std::atomic<size_t> done{0};
    const WorkerPool::Job job = [&](size_t i, size_t) {
      while (!go.load()) std::this_thread::yield();
      // Thrown before the increment, so of 8 jobs only 7 are counted.
      if (i == 4) throw std::runtime_error("job 4");
      ++done;
    };
    // One entry for each index, read only after finish, when the jobs have stopped writing.
    std::vector<std::exception_ptr> errors(8);
    (*pool)->start(8, job, errors);
    EXPECT_EQ(done.load(), 0u);  // every job waits for `go`, set only now
    go = true;
    (*pool)->finish();
    EXPECT_EQ(done.load(), 7u);
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i] != nullptr, i == 4) << i;
    (*pool)->finish();  // nothing started: returns at once
  }
  // The pool still runs whole batches afterwards.
  std::atomic<size_t> sum{0};
  (*pool)->run(10, [&](size_t i, size_t) { sum += i; });
  EXPECT_EQ(sum.load(), 45u);
}

TEST(WorkerPool, CancellingTheCallersTokenStopsTheBatch) {
  auto pool = WorkerPool::create(4);
  ASSERT_TRUE(pool.ok());
  auto token = std::make_shared<CancelToken>();
  // Declared after the token, so it is destroyed first and does not outlast the token it points
  // to.
  CancelScope scope(token.get());
  constexpr size_t kCount = 1000;
  std::atomic<size_t> ran{0};
  auto out = (*pool)->map<size_t>(kCount, [&](size_t i, size_t) -> Result<size_t> {
    // The caller's token is the job's.
    EXPECT_EQ(CancelScope::current(), token.get());
    // Exactly one job, the eleventh to begin, sees 10 here and cancels.
    if (ran.fetch_add(1) == 10) token->cancel();
    return i;
  });
  // Jobs not started by then are skipped; every index after the cancel, run
  // or not, is an error, so no cut-short batch passes for a whole one.
  EXPECT_LT(ran.load(), kCount);
  size_t cancelled = 0;
  for (const auto& r : out)
    if (!r.ok()) {
      EXPECT_EQ(r.error().to_string(), "decode error: cancelled");
      ++cancelled;
    }
  // Jobs that never ran must be errors, and some that ran may be too: if 14 ran, at least 986
  // entries are errors.
  EXPECT_GE(cancelled, kCount - ran.load());
  EXPECT_TRUE(CancelScope::requested());
  EXPECT_FALSE(CancelScope::check().ok());
}

TEST(CancelToken, ParentsCancelTheirChildrenAndScopesNest) {
  auto call = std::make_shared<CancelToken>();
  CancelToken stream(call);
  EXPECT_FALSE(stream.cancelled());
  stream.cancel();
  EXPECT_FALSE(call->cancelled());  // a stream's stop leaves its caller going
  CancelToken other(call);
  call->cancel();
  EXPECT_TRUE(other.cancelled());

  EXPECT_EQ(CancelScope::current(), nullptr);
  EXPECT_TRUE(CancelScope::check().ok());
  {
    CancelScope outer(call.get());
    EXPECT_EQ(CancelScope::current_shared(), call);
    {
      CancelScope inner(&stream);
      EXPECT_EQ(CancelScope::current(), &stream);
      EXPECT_EQ(CancelScope::current_shared(), nullptr);  // not owned by a handle
    }
    // Leaving the inner scope brings back the outer token, not null.
    EXPECT_EQ(CancelScope::current(), call.get());
  }
  EXPECT_EQ(CancelScope::current(), nullptr);
}

TEST(BoundedChannel, DeliversEverythingFromManyProducersWithinCapacity) {
  // Three senders share the channel and each closes once; the receiving loop ends when the last
  // has closed and the queue is empty.
  BoundedChannel<int> ch(4, 3);
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p)
    producers.emplace_back([&, p] {
      // Gives each producer its own range, 0 to 199, 1000 to 1199 and 2000 to 2199, so values from
      // two producers cannot be confused.
      for (int i = 0; i < 200; ++i) ASSERT_TRUE(ch.send(p * 1000 + i));
      ch.close_sender();
    });
  std::multiset<int> got;
  while (auto v = ch.recv()) got.insert(*v);
  // Joined only after the loop has drained the channel: producers block while it is full, so
  // joining first would hang.
  for (auto& t : producers) t.join();
  EXPECT_EQ(got.size(), 600u);
  EXPECT_EQ(got.count(2199), 1u);
}

TEST(BoundedChannel, SendFailsOnceTheReceiverIsGone) {
  BoundedChannel<int> ch(1);
  ASSERT_TRUE(ch.send(1));
  std::thread blocked([&] { EXPECT_FALSE(ch.send(2)); });  // waits: the channel is full
  // Gives the thread time to block. If it comes late, its send still fails because the receiver is
  // closed, so the result does not hang on timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ch.close_receiver();
  blocked.join();
  EXPECT_FALSE(ch.send(3));
  // The queued 1 is no longer delivered after the close.
  EXPECT_FALSE(ch.recv().has_value());
}

}  // namespace
}  // namespace vostrel
