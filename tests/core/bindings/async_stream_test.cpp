// The pieces behind the streams that never touch Python: the asynchronous
// channel, the feeder loop and the check for a stream that ends early.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "error/result.h"
#include "stream/async_channel.h"
#include "stream/checked_stream.h"
#include "stream/feeder.h"

namespace vostrel::test {
namespace {

using py_bind::stream::AsyncChannel;
using py_bind::stream::CheckedStream;
using py_bind::stream::Receiver;
using Item = Result<int>;
using Channel = AsyncChannel<Item>;

// Records what it is handed: a value, an error text or the end ("end").
struct Recorder final : Channel::Waiter {
  // Gains one entry per delivery, so a recorder that is registered several times keeps the order
  // in which its answers came.
  std::vector<std::string> got;
  void deliver(std::optional<Item> item) override {
    if (!item) {
      got.push_back("end");
    } else if (item->ok()) {
      got.push_back(std::to_string(item->value()));
    } else {
      got.push_back(item->error().to_string());
    }
  }
};

// Shows the first delivery to each recorder, or "-" for one that got nothing. Second deliveries to
// the same recorder would not show, so tests that reuse one compare `got` directly.
std::vector<std::string> seen(const std::vector<std::shared_ptr<Recorder>>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r->got.empty() ? "-" : r->got.front());
  return out;
}

TEST(AsyncChannel, WaitersAreServedInArrivalOrderOneItemEach) {
  Channel ch(4);
  std::vector<std::shared_ptr<Recorder>> r;
  for (int i = 0; i < 4; ++i) {
    r.push_back(std::make_shared<Recorder>());
    // The channel is still empty, so each receive leaves its recorder waiting instead of answering
    // at once.
    ch.receive(r.back());
  }
  // The second gives up its place before anything arrives.
  EXPECT_TRUE(ch.abandon(r[1].get()));
  // The place was already given up, so there is no waiter left to remove.
  EXPECT_FALSE(ch.abandon(r[1].get()));
  ASSERT_TRUE(ch.send(Item(10)));
  ASSERT_TRUE(ch.send(Item(11)));
  // 10 goes to the first recorder. The second has left, so 11 passes on to the third, and the
  // fourth still waits.
  EXPECT_EQ(seen(r), (std::vector<std::string>{"10", "-", "11", "-"}));
  // A served waiter has lost its place too, so abandoning it reports false.
  EXPECT_FALSE(ch.abandon(r[0].get()));
  ch.close_sender();
  EXPECT_EQ(seen(r), (std::vector<std::string>{"10", "-", "11", "end"}));
  EXPECT_TRUE(r[1]->got.empty());
}

TEST(AsyncChannel, QueuedItemsGoOutBeforeTheEnd) {
  Channel ch(4);
  ASSERT_TRUE(ch.send(Item(1)));
  // An error travels as an ordinary item and does not close the channel by itself.
  ASSERT_TRUE(ch.send(Item(PdfError::decode_error("bad page"))));
  ch.close_sender();
  auto r = std::make_shared<Recorder>();
  // Two receives take the queued items. The other two come after the close and must each be
  // answered with the end, not left waiting.
  for (int i = 0; i < 4; ++i) ch.receive(r);
  EXPECT_EQ(r->got, (std::vector<std::string>{"1", "decode error: bad page", "end", "end"}));
}

TEST(AsyncChannel, AFullChannelBlocksTheSenderUntilRoomOrTheReceiverIsGone) {
  // Only limits how long a broken build would hang. The 50 ms waits below are the opposite case:
  // they must run out, which shows that the send is still blocked.
  constexpr auto kBound = std::chrono::seconds(30);
  auto ch = std::make_shared<Channel>(2);
  auto rx = std::make_unique<Receiver<Item>>(ch);
  ASSERT_TRUE(ch->send(Item(1)));
  ASSERT_TRUE(ch->send(Item(2)));

  // The send has to run on its own thread, because it blocks until this thread makes room.
  auto third = std::async(std::launch::async, [&] { return ch->send(Item(3)); });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  auto r = std::make_shared<Recorder>();
  ch->receive(r);
  ASSERT_EQ(third.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(third.get());
  // Item 1 went to the recorder, leaving item 2. The blocked send then added item 3, so the
  // channel is full again.
  EXPECT_EQ(ch->queued(), 2u);

  auto fourth = std::async(std::launch::async, [&] { return ch->send(Item(4)); });
  EXPECT_EQ(fourth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  rx.reset();  // the last receiving handle
  ASSERT_EQ(fourth.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(fourth.get());
  // Losing the receiver also discards items 2 and 3, which nobody can take any more.
  EXPECT_EQ(ch->queued(), 0u);
  EXPECT_FALSE(ch->send(Item(5)));
}

// A stream over a fixed list of results for the selected pages `order`.
struct FakeStream {
  // Page indices that CheckedStream compares the results with. The feeder tests leave it empty.
  std::vector<size_t> order_;
  std::deque<Item> results;
  bool throw_when_empty = false;

  std::optional<Item> next() {
    if (results.empty()) {
      if (throw_when_empty) throw std::runtime_error("boom");
      return std::nullopt;
    }
    // Moved out before pop_front, which destroys the element that front() refers to.
    Item r = std::move(results.front());
    results.pop_front();
    return r;
  }
  const std::vector<size_t>& order() const { return order_; }
};

std::vector<std::string> drain(CheckedStream<FakeStream>& s) {
  std::vector<std::string> out;
  // Six calls go past the end of every stream used here, so the output also shows that an ended
  // stream stays ended.
  for (int i = 0; i < 6; ++i) {
    auto item = s.next();
    if (!item) {
      out.push_back("none");
    } else {
      out.push_back(item->ok() ? std::to_string(item->value()) : item->error().to_string());
    }
  }
  return out;
}

TEST(CheckedStream, AnEarlyEndBecomesAnErrorForTheFirstMissingPage) {
  CheckedStream<FakeStream> complete(FakeStream{{3, 5}, {Item(3), Item(5)}});
  EXPECT_EQ(drain(complete), (std::vector<std::string>{"3", "5", "none", "none", "none", "none"}));

  CheckedStream<FakeStream> early(FakeStream{{3, 5, 8}, {Item(3)}});
  // One result arrived for three pages, so the first page without one is order[1], which is 5. The
  // error is given once and the stream then ends.
  EXPECT_EQ(drain(early), (std::vector<std::string>{
                              "3", "decode error: workers stopped before the result of page index 5", "none",
                              "none", "none", "none"}));

  // An error of the stream itself ends it; nothing is made up after it.
  CheckedStream<FakeStream> failed(FakeStream{{3, 5, 8}, {Item(3), Item(PdfError::syntax_error("x"))}});
  EXPECT_EQ(drain(failed),
            (std::vector<std::string>{"3", "PDF syntax error: x", "none", "none", "none", "none"}));
}

std::vector<std::string> fed(FakeStream source, bool cancelled = false) {
  Channel ch(8);
  std::atomic<bool> cancel{cancelled};
  // Runs to its end on this thread before anything is received, so the channel must have room for
  // all that is forwarded. A source longer than eight results would block here with nobody to
  // drain it.
  py_bind::stream::feed(source, cancel, ch);
  auto r = std::make_shared<Recorder>();
  // The extra receives are answered with "end" only because feed closes the channel itself.
  for (int i = 0; i < 4; ++i) ch.receive(r);
  return r->got;
}

TEST(Feeder, ForwardsUntilTheEndOrTheFirstError) {
  EXPECT_EQ(fed(FakeStream{{}, {Item(1), Item(2)}}), (std::vector<std::string>{"1", "2", "end", "end"}));
  EXPECT_EQ(fed(FakeStream{{}, {Item(1), Item(PdfError::decode_error("e")), Item(3)}}),
            (std::vector<std::string>{"1", "decode error: e", "end", "end"}));
  // The flag is read once a result is in hand, which is then dropped.
  EXPECT_EQ(fed(FakeStream{{}, {Item(1), Item(2)}}, /*cancelled=*/true),
            (std::vector<std::string>{"end", "end", "end", "end"}));
}

TEST(Feeder, AFailureOfTheLoopReachesTheConsumerAsAnError) {
  // The exception from next() does not leave feed. Its text arrives as one last error item behind
  // the results already sent.
  EXPECT_EQ(fed(FakeStream{{}, {Item(1)}, /*throw_when_empty=*/true}),
            (std::vector<std::string>{"1", "decode error: page feeder stopped: boom", "end", "end"}));
}

TEST(Feeder, StopsWhenTheReceiverIsGone) {
  auto ch = std::make_shared<Channel>(1);
  { Receiver<Item> rx(ch); }
  std::atomic<bool> cancel{false};
  // feed takes item 1 out of the source before its send fails, which leaves two of the three
  // results.
  FakeStream source{{}, {Item(1), Item(2), Item(3)}};
  py_bind::stream::feed(source, cancel, *ch);
  // The first send failed, so the rest was never asked for.
  EXPECT_EQ(source.results.size(), 2u);
}

}  // namespace
}  // namespace vostrel::test
