// OrderedStream<T>: results of the selected pages of a document handed out
// one at a time, strictly in page order, while the stream scheduler's threads
// compute them ahead of the consumer.
//
// Start-up hands the stream's work (StreamWork) to the process's stream
// scheduler, whose threads claim pages of the order one at a time and queue
// (page index, result) pairs, at most 50 waiting or in the making. The
// consumer keeps early arrivals in an unbounded ordered buffer until their
// turn. The first error handed out ends the stream.
//
// Stopping: dropping the stream sets the cancel token and drops the queued
// results; the scheduler claims no further page for it, and the pages in the
// making stop at their next cancel check and are dropped. Dropping waits for
// nothing: the scheduler holds the work through a shared handle. A caller
// that must leave no page in the making (a whole-document call) ends with
// stop_and_wait().
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "api/stream_scheduler.h"
#include "api/stream_work.h"
#include "document/pdf_document.h"
#include "error/result.h"
#include "utils/cancel_token.h"

namespace vostrel::stream {

// Where a stream's pages are computed: on the process's shared scheduler, or
// on threads of the stream's own (a call that leaves none behind).
enum class StreamThreads { Shared, Own };

template <class T>
class OrderedStream {
 public:
  using Item = std::pair<size_t, Result<T>>;

  // Starts the stream over `order` (page indices, worked in this order) with
  // at most `thread_count` of its pages in the making at once, on the
  // process's scheduler or, with `threads` Own, on a scheduler of its own
  // whose threads stop_and_wait() joins. "failed to spawn thread" when the
  // scheduler has no thread and can start none.
  static Result<OrderedStream> start(PDFDocument::Ptr doc, std::vector<size_t> order, size_t thread_count,
                                     PageJob<T> job, StreamThreads threads = StreamThreads::Shared);

  OrderedStream(OrderedStream&& o) noexcept = default;
  OrderedStream& operator=(OrderedStream&& o) noexcept {
    if (this != &o) {
      stop();
      order_ = std::move(o.order_);
      next_pos_ = o.next_pos_;
      buffer_ = std::move(o.buffer_);
      done_ = o.done_;
      failed_ = o.failed_;
      max_buffered_ = o.max_buffered_;
      work_ = std::move(o.work_);
      own_scheduler_ = std::move(o.own_scheduler_);
      scheduler_ = o.scheduler_;
    }
    return *this;
  }
  OrderedStream(const OrderedStream&) = delete;
  OrderedStream& operator=(const OrderedStream&) = delete;
  ~OrderedStream() { stop(); }

  // Stops the stream and waits until none of its pages is in the making
  // and, on a scheduler of its own, until its threads have ended.
  void stop_and_wait() {
    stop();
    if (work_) work_->wait_idle();
    if (own_scheduler_) {
      scheduler_ = nullptr;
      own_scheduler_.reset();
    }
  }

  // The next (page index, result) in page order; none once every selected
  // page was handed out, after an error was handed out, or when the work
  // stopped without the next page's result.
  std::optional<Item> next();

  // The selected page indices, in the order results come out.
  const std::vector<size_t>& order() const { return order_; }
  // The most results held back at once, waiting for an earlier page.
  size_t max_buffered() const { return max_buffered_; }

 private:
  OrderedStream() = default;
  void stop() {
    if (work_) work_->close();
  }

  std::vector<size_t> order_;
  size_t next_pos_ = 0;
  std::map<size_t, Result<T>> buffer_;
  bool done_ = false;
  bool failed_ = false;
  size_t max_buffered_ = 0;
  std::shared_ptr<StreamWork<T>> work_;
  // Owned only: its destructor joins the threads (the work is stopped first).
  std::unique_ptr<StreamScheduler> own_scheduler_;
  StreamScheduler* scheduler_ = nullptr;  // the one the work runs on
};

// ---- implementation ----

template <class T>
std::optional<typename OrderedStream<T>::Item> OrderedStream<T>::next() {
  if (failed_ || !work_) return std::nullopt;
  while (next_pos_ < order_.size()) {
    const size_t idx = order_[next_pos_];
    auto it = buffer_.find(idx);
    if (it != buffer_.end()) {
      Result<T> result = std::move(it->second);
      buffer_.erase(it);
      ++next_pos_;
      if (!result.ok()) {
        failed_ = true;
        work_->cancel();
      }
      return Item(idx, std::move(result));
    }
    if (done_) return std::nullopt;
    std::optional<Item> pair = work_->recv();
    if (!pair) {
      done_ = true;
      continue;
    }
    // Room for another result: the scheduler may claim the next page.
    if (scheduler_ != nullptr && work_->has_more()) scheduler_->schedule(work_);
    buffer_.insert_or_assign(pair->first, std::move(pair->second));
    max_buffered_ = std::max(max_buffered_, buffer_.size());
  }
  return std::nullopt;
}

template <class T>
Result<OrderedStream<T>> OrderedStream<T>::start(PDFDocument::Ptr doc, std::vector<size_t> order,
                                                 size_t thread_count, PageJob<T> job, StreamThreads threads) {
  doc->renew_decode_budget();
  OrderedStream stream;
  stream.order_ = order;
  if (threads == StreamThreads::Own) {
    stream.own_scheduler_ = StreamScheduler::create_owned(thread_count);
    stream.scheduler_ = stream.own_scheduler_.get();
  } else {
    stream.scheduler_ = &StreamScheduler::instance();
  }
  stream.work_ = std::make_shared<StreamWork<T>>(std::move(doc), std::move(order), thread_count, std::move(job),
                                                 CancelScope::current_shared());
  if (!stream.order_.empty() && !stream.scheduler_->schedule(stream.work_))
    return PdfError::decode_error("failed to spawn thread");
  return stream;
}

}  // namespace vostrel::stream
