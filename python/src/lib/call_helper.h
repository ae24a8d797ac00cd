// CallHelper: a thread that runs one call's work at a time, kept between
// calls.
//
// A call's work runs on a thread of its own so that the calling thread can
// wait for it and still run the signal handlers (see interruptible.h).
// Starting a thread per call cost more than a short call's work: the thread
// itself, a fresh allocator cache, and its stack given back at its end and
// faulted in again by the next one. A helper that finished a call waits for
// the next one instead; helpers left idle for kIdleLife end on their own, so
// an idle process keeps none.
//
// After fork() the child starts with no helper: those of the parent do not
// exist there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace vostrel::py_bind {

class CallHelper {
 public:
  static constexpr std::chrono::seconds kIdleLife{2};
  // Idle helpers kept at most; a call ending past them ends its helper.
  static constexpr size_t kMaxIdle = 4;

  // A helper for one call: an idle one, or a new one. Null when no thread
  // can be started.
  static CallHelper* acquire();

  // Runs `job` on the helper and returns at once; `job` must stay alive
  // until it has run.
  void start(const std::function<void()>& job);
  // Whether the job has run, waiting for it up to `timeout`.
  bool wait_done(std::chrono::milliseconds timeout);
  // Waits until the job has run.
  void wait_done();
  // Once the job has run: the helper waits for the next call, or ends when
  // enough others wait already.
  void release();
  // Once the job has run: the helper ends, and is gone when this returns.
  void retire();

  CallHelper(const CallHelper&) = delete;
  CallHelper& operator=(const CallHelper&) = delete;

 private:
  CallHelper() = default;
  ~CallHelper() = default;
  void loop();

  std::mutex mu_;
  std::condition_variable job_cv_;   // the helper waits here for a job
  std::condition_variable done_cv_;  // the caller waits here for its end
  const std::function<void()>* job_ = nullptr;
  bool done_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vostrel::py_bind
