// OrderedStream<T>: results of the selected pages of a document handed out
// one at a time, strictly in page order, while a pool of workers computes
// them ahead of the consumer.
//
// Start-up builds the pool on the calling thread and hands it to one
// detached producer thread, which runs one worker loop per pool thread and
// then ends. Workers claim positions of the page order from a shared counter,
// fetch the page (storing it in the document's page cache), run the page job
// and send (page index, result) through a bounded channel of 50 pairs. The
// consumer keeps early arrivals in an unbounded ordered buffer until their
// turn. The first error handed out ends the stream.
//
// Stopping: dropping the stream sets the cancel flag and closes the
// receiving end, which wakes every worker blocked in a send; workers test
// the flag before each page and before each send. Dropping waits for nothing:
// the producer holds everything it uses through shared handles, and a guard
// closes its sending end on every way out, so the consumer sees the end of
// the channel once the producer is gone. A caller that must leave no thread
// behind (a whole-document call) ends with stop_and_wait().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "api/bounded_channel.h"
#include "api/worker_pool.h"
#include "arena/page_arena.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "error/result.h"
#include "utils/cancel_token.h"

namespace vostrel::stream {

// Pairs a stream lets wait in its channel before workers block.
inline constexpr size_t kStreamChannelCapacity = 50;

// What the consumer, the producer thread and the workers share. Relaxed
// atomics: the flag and the counter order no other data (the channel carries
// the results). The stop flag is a cancel token under the token of the call
// that started the stream, so the page jobs stop early for either.
struct StreamControl {
  explicit StreamControl(std::shared_ptr<const CancelToken> parent) : cancel(std::move(parent)) {}
  CancelToken cancel;
  std::atomic<size_t> next_pos{0};
};

// The work of one page: given the document, the fetched page, its 0-based
// index and the worker's arena (to be reset by the job), its result. Called on pool
// threads, several at once. A job that throws gives that page a DecodeError.
template <class T>
using PageJob =
    std::function<Result<T>(const PDFDocument& doc, const PDFPage& page, size_t index, PageArena& arena)>;

template <class T>
class OrderedStream {
 public:
  using Item = std::pair<size_t, Result<T>>;
  using Channel = BoundedChannel<Item>;

  // Starts the producer over `order` (page indices, worked in this order)
  // with `thread_count` workers. DecodeError with the pool's text when the
  // pool cannot be built, "failed to spawn thread" when the producer thread
  // cannot start; nothing runs in either case.
  static Result<OrderedStream> start(PDFDocument::Ptr doc, std::vector<size_t> order, size_t thread_count,
                                     PageJob<T> job);

  OrderedStream(OrderedStream&& o) noexcept = default;
  OrderedStream& operator=(OrderedStream&& o) noexcept {
    if (this != &o) {
      stop();
      rx_ = std::move(o.rx_);
      order_ = std::move(o.order_);
      next_pos_ = o.next_pos_;
      buffer_ = std::move(o.buffer_);
      done_ = o.done_;
      failed_ = o.failed_;
      max_buffered_ = o.max_buffered_;
      control_ = std::move(o.control_);
      if (producer_.joinable()) producer_.detach();
      producer_ = std::move(o.producer_);
    }
    return *this;
  }
  OrderedStream(const OrderedStream&) = delete;
  OrderedStream& operator=(const OrderedStream&) = delete;
  ~OrderedStream() {
    stop();
    if (producer_.joinable()) producer_.detach();
  }

  // Stops the workers and waits until the producer thread has ended.
  void stop_and_wait() {
    stop();
    if (producer_.joinable()) producer_.join();
  }

  // The next (page index, result) in page order; none once every selected
  // page was handed out, after an error was handed out, or when the workers
  // ended without the next page's result.
  std::optional<Item> next();

  // The selected page indices, in the order results come out.
  const std::vector<size_t>& order() const { return order_; }
  // The most results held back at once, waiting for an earlier page.
  size_t max_buffered() const { return max_buffered_; }

 private:
  OrderedStream() = default;
  void stop();

  static void worker_loop(const PDFDocument& doc, const std::vector<size_t>& work_order, StreamControl& control,
                          Channel& tx, const PageJob<T>& job);

  std::shared_ptr<Channel> rx_;
  std::vector<size_t> order_;
  size_t next_pos_ = 0;
  std::map<size_t, Result<T>> buffer_;
  bool done_ = false;
  bool failed_ = false;
  size_t max_buffered_ = 0;
  std::shared_ptr<StreamControl> control_;
  std::thread producer_;
};

// ---- implementation ----

template <class T>
void OrderedStream<T>::stop() {
  if (control_) control_->cancel.cancel();
  if (rx_) rx_->close_receiver();
}

template <class T>
std::optional<typename OrderedStream<T>::Item> OrderedStream<T>::next() {
  if (failed_ || !rx_) return std::nullopt;
  while (next_pos_ < order_.size()) {
    const size_t idx = order_[next_pos_];
    auto it = buffer_.find(idx);
    if (it != buffer_.end()) {
      Result<T> result = std::move(it->second);
      buffer_.erase(it);
      ++next_pos_;
      if (!result.ok()) {
        failed_ = true;
        control_->cancel.cancel();
      }
      return Item(idx, std::move(result));
    }
    if (done_) return std::nullopt;
    std::optional<Item> pair = rx_->recv();
    if (!pair) {
      done_ = true;
      continue;
    }
    buffer_.insert_or_assign(pair->first, std::move(pair->second));
    max_buffered_ = std::max(max_buffered_, buffer_.size());
  }
  return std::nullopt;
}

template <class T>
void OrderedStream<T>::worker_loop(const PDFDocument& doc, const std::vector<size_t>& work_order,
                                   StreamControl& control, Channel& tx, const PageJob<T>& job) {
  PageArena arena;
  CancelScope scope(&control.cancel);
  for (;;) {
    if (control.cancel.cancelled()) return;
    const size_t pos = control.next_pos.fetch_add(1, std::memory_order_relaxed);
    if (pos >= work_order.size()) return;
    const size_t i = work_order[pos];
    // Everything that can fail for this page becomes its result, so the
    // consumer gets an answer at the page's turn instead of a silent end.
    std::optional<Result<T>> result;
    bool fetched = false;
    try {
      Result<PDFPage> page = PDFPage::get_page_by_index(doc, i);
      if (!page.ok()) {
        result.emplace(std::move(page).error());
      } else {
        fetched = true;
        auto shared = std::make_shared<const PDFPage>(std::move(page).value());
        doc.cache_page(i, shared);
        result.emplace(job(doc, *shared, i, arena));
      }
    } catch (...) {
      result.emplace(WorkerPool::error_from_exception(std::current_exception()));
    }
    // A page that could not be fetched is sent without a second look at the
    // flag: a stopped consumer makes the send fail anyway.
    if (fetched && control.cancel.cancelled()) return;
    if (!tx.send(Item(i, std::move(*result)))) {
      control.cancel.cancel();
      if (fetched) return;
    }
  }
}

template <class T>
Result<OrderedStream<T>> OrderedStream<T>::start(PDFDocument::Ptr doc, std::vector<size_t> order,
                                                 size_t thread_count, PageJob<T> job) {
  if (thread_count == 0) thread_count = 1;
  doc->renew_decode_budget();
  auto pool_result = WorkerPool::create(thread_count);
  if (!pool_result.ok()) return std::move(pool_result).error();
  std::shared_ptr<WorkerPool> pool = std::move(pool_result).value();

  OrderedStream stream;
  stream.order_ = std::move(order);
  stream.rx_ = std::make_shared<Channel>(kStreamChannelCapacity, 1);
  stream.control_ = std::make_shared<StreamControl>(CancelScope::current_shared());
  auto work_order = std::make_shared<const std::vector<size_t>>(stream.order_);
  auto shared_job = std::make_shared<const PageJob<T>>(std::move(job));

  auto producer = [pool = std::move(pool), thread_count, doc = std::move(doc), work_order, control = stream.control_,
                   tx = stream.rx_, shared_job]() mutable {
    // Closes the sending end however the producer leaves.
    struct SenderGuard {
      std::shared_ptr<Channel> tx;
      ~SenderGuard() { tx->close_sender(); }
    } guard{tx};
    try {
      pool->run(thread_count, [&](size_t, size_t) { worker_loop(*doc, *work_order, *control, *tx, *shared_job); });
    } catch (...) {
      // Nothing may leave the thread; the consumer sees the channel end.
    }
    pool.reset();
    doc.reset();
  };
  try {
    stream.producer_ = std::thread(std::move(producer));
  } catch (const std::system_error&) {
    return PdfError::decode_error("failed to spawn thread");
  }
  return stream;
}

}  // namespace vostrel::stream
