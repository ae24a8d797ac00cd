// PageFeed: pages handed from the thread that walks the page tree to the
// workers while the walk goes on, and each page's result handed back in page
// order. On a long document the walk (every page dictionary parsed and its
// inherited attributes merged) would otherwise run alone before any worker
// starts, and the results would be joined alone after the last one ends;
// here the walking thread joins finished results between pages of its own.
//
// Entries live in a deque, so an entry keeps its address while later ones
// are added: a worker fills its entry's result without the lock, and the
// lock only orders taking, adding and completing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "document/pdf_page.h"
#include "error/result.h"

namespace vostrel {

template <class T>
class PageFeed {
 public:
  struct Entry {
    size_t position = 0;  // the page's place in the walk
    PDFPage page;
    std::optional<Result<T>> result;  // set by the worker that took the page
    bool done = false;                // guarded by the feed's lock
  };

  PageFeed() = default;
  PageFeed(const PageFeed&) = delete;
  PageFeed& operator=(const PageFeed&) = delete;

  // Adds the next page of the walk and wakes a waiting worker.
  void publish(size_t position, PDFPage page) {
    {
      std::lock_guard lock(mu_);
      entries_.push_back(Entry{position, std::move(page), std::nullopt, false});
    }
    take_cv_.notify_one();
  }

  // No page follows: workers drain what is left and stop, or with `abandon`
  // take nothing more. Idempotent.
  void close(bool abandon = false) {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      if (abandon) next_ = entries_.size();
    }
    take_cv_.notify_all();
  }

  // The next page nobody took, waiting for the walk while it goes on; null
  // once the feed is closed and every page was taken.
  Entry* take() {
    std::unique_lock lock(mu_);
    take_cv_.wait(lock, [this] { return next_ < entries_.size() || closed_; });
    if (next_ == entries_.size()) return nullptr;
    return &entries_[next_++];
  }

  // Marks a taken entry's result as set.
  void complete(Entry& e) {
    std::lock_guard lock(mu_);
    e.done = true;
  }

  // Entries from `from` on whose results are all set, counted up to the
  // first that is not: they may be read without the lock from then on.
  size_t done_from(size_t from) {
    std::lock_guard lock(mu_);
    size_t i = from;
    while (i < entries_.size() && entries_[i].done) ++i;
    return i - from;
  }

  // Entries added so far. Only the walking thread, or anyone once the walk
  // ended, may call these without racing a publish.
  size_t size() const { return entries_.size(); }
  Entry& operator[](size_t i) { return entries_[i]; }

 private:
  std::mutex mu_;
  std::condition_variable take_cv_;
  std::deque<Entry> entries_;
  size_t next_ = 0;  // first entry not yet taken
  bool closed_ = false;
};

}  // namespace vostrel
