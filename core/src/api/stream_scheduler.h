// StreamScheduler: the threads that compute the pages of every open stream
// of the process, so that opening many streams does not start many threads.
//
// Streams with work put themselves in a ready list; a thread takes the first
// one, claims one page of it, puts it back at the end (so other threads can
// take its next page meanwhile) and computes the page. A stream with no page
// left, or no room for another result, drops out of the list until its
// consumer makes room. A thread never blocks on a stream, so a stream that
// nobody reads cannot hold up the others.
//
// The process's scheduler starts threads on demand up to a process-wide bound;
// they end after kIdleLinger without work. It is never destroyed: its threads
// are detached and may still be in it when the process exits. A call that must
// leave no thread behind (a whole-document call) runs its stream on a
// scheduler of its own instead, whose threads are joined when it is
// destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/scheduled_work.h"

namespace vostrel {

class StreamScheduler {
 public:
  // The process's scheduler; at most available_processor_count() threads.
  static StreamScheduler& instance();
  // A scheduler of one's own with at most `max_threads` threads (at least
  // one), which keep waiting for work until it is destroyed; the destructor
  // joins them. Destroy it on a thread that is not one of its own.
  static std::unique_ptr<StreamScheduler> create_owned(size_t max_threads);

  ~StreamScheduler();
  StreamScheduler(const StreamScheduler&) = delete;
  StreamScheduler& operator=(const StreamScheduler&) = delete;

  // Puts `work` in the ready list (once) and makes sure a thread looks at it.
  // False when no thread runs and none can be started.
  bool schedule(const std::shared_ptr<ScheduledWork>& work);

  size_t max_threads() const { return max_threads_; }
  // Threads alive now (working or idle).
  size_t thread_count() const;

  // How long a thread without work waits before it ends.
  static constexpr std::chrono::milliseconds kIdleLinger{200};

 private:
  StreamScheduler(size_t max_threads, bool owned) : max_threads_(max_threads == 0 ? 1 : max_threads), owned_(owned) {}
  void thread_loop();

  const size_t max_threads_;
  const bool owned_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<ScheduledWork>> ready_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stop_ = false;                 // owned: the destructor runs
  std::vector<std::thread> joinable_;  // owned: every thread started
};

}  // namespace vostrel
