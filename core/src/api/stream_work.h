// StreamWork<T>: one ordered stream's pages as shared between its consumer
// and the stream scheduler's threads.
//
// Threads claim positions of the page order one at a time, fetch the page
// (storing it in the document's page cache), run the page job and queue
// (page index, result). A stream keeps at most kStreamChannelCapacity results
// queued or in the making, and at most `max_in_flight` pages in the making;
// the consumer's recv() makes room again. The cancel token stops the claims,
// and the page jobs at their next check; a page finished after it was set is
// dropped (a page that could not be fetched is still queued: it is an answer
// for its turn).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "api/scheduled_work.h"
#include "api/worker_pool.h"
#include "arena/page_arena.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "error/result.h"
#include "utils/cancel_token.h"

namespace vostrel::stream {

// Results a stream lets wait (queued or in the making) before it claims no
// further page.
inline constexpr size_t kStreamChannelCapacity = 50;

// The work of one page: given the document, the fetched page, its 0-based
// index and the thread's arena (to be reset by the job), its result. Called on
// scheduler threads, several at once. A job that throws gives that page a
// DecodeError.
template <class T>
using PageJob =
    std::function<Result<T>(const PDFDocument& doc, const PDFPage& page, size_t index, PageArena& arena)>;

template <class T>
class StreamWork final : public ScheduledWork {
 public:
  using Item = std::pair<size_t, Result<T>>;

  // `parent` (may be null): the token of the call that started the stream;
  // the stream stops when it is cancelled too.
  StreamWork(PDFDocument::Ptr doc, std::vector<size_t> order, size_t max_in_flight, PageJob<T> job,
             std::shared_ptr<const CancelToken> parent)
      : doc_(std::move(doc)),
        order_(std::move(order)),
        max_in_flight_(max_in_flight == 0 ? 1 : max_in_flight),
        job_(std::move(job)),
        cancel_(std::move(parent)) {}

  std::optional<size_t> claim() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_ || cancel_.cancelled() || next_pos_ >= order_.size()) {
      // The consumer may be waiting for this answer.
      if (in_flight_ == 0) ended_.notify_all();
      return std::nullopt;
    }
    if (in_flight_ >= max_in_flight_ || in_flight_ + results_.size() >= kStreamChannelCapacity) return std::nullopt;
    ++in_flight_;
    return next_pos_++;
  }

  void run(size_t pos, PageArena& arena) override {
    const size_t i = order_[pos];
    // Everything that can fail for this page becomes its result, so the
    // consumer gets an answer at the page's turn instead of a silent end.
    std::optional<Result<T>> result;
    bool fetched = false;
    {
      CancelScope scope(&cancel_);
      try {
        Result<PDFPage> page = PDFPage::get_page_by_index(*doc_, i);
        if (!page.ok()) {
          result.emplace(std::move(page).error());
        } else {
          fetched = true;
          auto shared = std::make_shared<const PDFPage>(std::move(page).value());
          doc_->cache_page(i, shared);
          result.emplace(job_(*doc_, *shared, i, arena));
        }
      } catch (...) {
        result.emplace(WorkerPool::error_from_exception(std::current_exception()));
      }
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      --in_flight_;
      if (!closed_ && !(fetched && cancel_.cancelled())) {
        results_.emplace_back(i, std::move(*result));
        result.reset();
      }
    }
    ended_.notify_all();
    // A dropped result goes here, outside the lock.
  }

  // The next queued (page index, result), waiting for one; none once no
  // further result can come (every page claimed and finished, or stopped).
  std::optional<Item> recv() {
    std::unique_lock<std::mutex> lock(mu_);
    // The wait is re-checked now and then: the parent token is set without
    // a word to this stream.
    while (results_.empty() && !finished()) ended_.wait_for(lock, kRecheck);
    if (results_.empty()) return std::nullopt;
    Item item = std::move(results_.front());
    results_.pop_front();
    return item;
  }

  bool has_more() override {
    std::lock_guard<std::mutex> lock(mu_);
    return !closed_ && !cancel_.cancelled() && next_pos_ < order_.size();
  }

  void cancel() { cancel_.cancel(); }

  // The consumer is gone: no further claims, queued results dropped.
  void close() {
    cancel_.cancel();
    std::deque<Item> dropped;
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
      dropped.swap(results_);
    }
    ended_.notify_all();
  }

  // Returns once no page is in the making.
  void wait_idle() {
    std::unique_lock<std::mutex> lock(mu_);
    ended_.wait(lock, [this] { return in_flight_ == 0; });
  }

 private:
  static constexpr std::chrono::milliseconds kRecheck{50};

  bool finished() const {
    return in_flight_ == 0 && (closed_ || cancel_.cancelled() || next_pos_ >= order_.size());
  }

  const PDFDocument::Ptr doc_;
  const std::vector<size_t> order_;
  const size_t max_in_flight_;
  const PageJob<T> job_;
  CancelToken cancel_;

  std::mutex mu_;
  std::condition_variable ended_;  // a page finished, or no page will come
  std::deque<Item> results_;
  size_t next_pos_ = 0;
  size_t in_flight_ = 0;
  bool closed_ = false;
};

}  // namespace vostrel::stream
