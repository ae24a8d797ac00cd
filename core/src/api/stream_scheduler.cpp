#include "api/stream_scheduler.h"

#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "api/page_scratch_cache.h"
#include "api/worker_pool.h"

namespace vostrel {

StreamScheduler& StreamScheduler::instance() {
  static StreamScheduler* scheduler = new StreamScheduler(available_processor_count(), false);
  return *scheduler;
}

std::unique_ptr<StreamScheduler> StreamScheduler::create_owned(size_t max_threads) {
  return std::unique_ptr<StreamScheduler>(new StreamScheduler(max_threads, true));
}

StreamScheduler::~StreamScheduler() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  // No thread is added once stop_ is set.
  for (std::thread& t : joinable_) t.join();
  // What is still listed goes with the scheduler.
  ready_.clear();
}

size_t StreamScheduler::thread_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_;
}

bool StreamScheduler::schedule(const std::shared_ptr<ScheduledWork>& work) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!work->queued_) {
    work->queued_ = true;
    ready_.push_back(work);
  }
  if (idle_ > 0) wake_.notify_one();
  if (ready_.size() > idle_ && threads_ < max_threads_ && !stop_) {
    try {
      if (owned_)
        joinable_.emplace_back([this] { thread_loop(); });
      else
        std::thread([this] { thread_loop(); }).detach();
      ++threads_;
    } catch (const std::system_error&) {
      // The threads already running take the work.
    } catch (const std::bad_alloc&) {
    }
  }
  return threads_ > 0;
}

void StreamScheduler::thread_loop() {
  // Reset by each page job. It comes from the cache of emptied arenas and
  // goes back when the thread ends: a stream's own threads last one call, and
  // a fresh arena would build every page of the next call in memory not yet
  // faulted in.
  struct Held {
    std::unique_ptr<PageScratchCache::Scratch> scratch;
    ~Held() { PageScratchCache::give_back(std::move(scratch)); }
  } held;
  try {
    held.scratch = PageScratchCache::take();
  } catch (const std::bad_alloc&) {
  }
  PageArena fallback;  // only when no arena could be had
  PageArena& arena = held.scratch ? held.scratch->arena : fallback;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (ready_.empty() || stop_) {
      ++idle_;
      bool woke;
      if (owned_) {
        wake_.wait(lock, [this] { return stop_ || !ready_.empty(); });
        woke = !stop_;
      } else {
        woke = wake_.wait_for(lock, kIdleLinger, [this] { return !ready_.empty(); });
      }
      --idle_;
      if (!woke) {
        --threads_;
        return;
      }
    }
    std::shared_ptr<ScheduledWork> work = std::move(ready_.front());
    ready_.pop_front();
    work->queued_ = false;
    lock.unlock();
    if (std::optional<size_t> unit = work->claim()) {
      // Another thread for the next page, when there is one: a thread
      // started for none would only find the work done.
      if (work->has_more()) schedule(work);
      work->run(*unit, arena);
      // A stream at its bound of pages in the making dropped out of the
      // list meanwhile: this page's end makes room.
      if (work->has_more()) schedule(work);
    }
    // The last handle may go here (with the stream's document): not under the lock.
    work.reset();
    lock.lock();
  }
}

}  // namespace vostrel
