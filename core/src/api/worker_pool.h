// WorkerPool: a fixed set of threads built for one call (or one stream) and
// joined when it is destroyed. `run` hands out the indices 0..count-1 from a
// shared atomic counter, so a slow page never holds back the others, and the
// caller waits until every index is done. Each thread has a stable slot number
// so callers can keep per-thread state (a page arena) in a plain vector.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "error/result.h"
#include "utils/cancel_token.h"

namespace vostrel {

// Processors this process may run on, from its affinity mask; 1 when that
// cannot be told.
size_t available_processor_count();

class WorkerPool {
 public:
  // A job receives (index, slot); slot is in [0, size()).
  using Job = std::function<void(size_t index, size_t slot)>;

  // Starts `threads` workers (at least one). Fails with DecodeError carrying
  // the system's text when a thread cannot be started; threads already started
  // are joined first.
  static Result<std::unique_ptr<WorkerPool>> create(size_t threads);
  // The same, except that for one thread (or none) no thread is started: the
  // caller runs the jobs itself inside `run`, one after another, with the
  // same slot 0 and the same capture of exceptions. For calls too short to
  // pay a thread's start and the hand-over to it.
  static Result<std::unique_ptr<WorkerPool>> create_or_inline(size_t threads);

  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  size_t size() const { return inline_ ? 1 : threads_.size(); }

  // Runs job(i, slot) for every i in [0, count) on the workers and returns when
  // all are done. An exception thrown by a job is caught on its worker and
  // stored for that index; `run` returns the caught exceptions by index (empty
  // pointers where the job returned normally). One `run` at a time per pool.
  // The caller's cancel token (CancelScope) is current in every job; once it
  // is cancelled, jobs not yet started are skipped, and every index whose job
  // did not end before that holds a CancelToken::kMessage error, so no
  // result cut short passes for a whole one.
  std::vector<std::exception_ptr> run(size_t count, const Job& job);

  // The two halves of `run`, for a caller with work of its own to do while
  // the workers run: `start` hands out the batch and returns at once,
  // `finish` waits for it to end. Exceptions land in `errors`, which must
  // hold `count` entries and outlive the batch. A started batch must be
  // finished before the next one and before the pool is destroyed; `finish`
  // without a started batch returns at once. Not for an inline pool.
  void start(size_t count, const Job& job, std::vector<std::exception_ptr>& errors);
  void finish();

  // Indexed parallel map that keeps input order. `fn(index, slot)` returns a
  // Result<T>; an exception inside it becomes that index's error.
  template <class T, class Fn>
  std::vector<Result<T>> map(size_t count, Fn&& fn) {
    std::vector<std::optional<Result<T>>> slots(count);
    auto errors = run(count, [&](size_t i, size_t slot) { slots[i].emplace(fn(i, slot)); });
    std::vector<Result<T>> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      if (errors[i] || !slots[i])
        out.emplace_back(error_from_exception(errors[i]));
      else
        out.emplace_back(std::move(*slots[i]));
    }
    return out;
  }

  // The error a page gets when its job threw instead of returning.
  static PdfError error_from_exception(const std::exception_ptr& e);

  // One job under the rules a batch applies to each index, for work the
  // caller hands out itself: cancelled before or while it ran, or thrown
  // out of, it gives the error `map` would give that index.
  template <class T, class Fn>
  static Result<T> guarded(Fn&& fn) {
    try {
      std::optional<Result<T>> out;
      if (!CancelScope::requested()) out.emplace(fn());
      if (CancelScope::requested()) throw std::runtime_error(CancelToken::kMessage);
      if (!out) return error_from_exception(nullptr);
      return std::move(*out);
    } catch (...) {
      return error_from_exception(std::current_exception());
    }
  }

 private:
  WorkerPool() = default;
  void worker_loop(size_t slot);
  static void run_one(const Job& job, size_t i, size_t slot, std::vector<std::exception_ptr>& errors);

  std::vector<std::thread> threads_;
  bool inline_ = false;  // no threads: run() works on the caller
  std::mutex mu_;
  std::condition_variable work_cv_;  // workers wait for a batch or for stop
  std::condition_variable done_cv_;  // the caller waits for the batch to end
  bool stop_ = false;
  uint64_t generation_ = 0;          // bumped for every batch
  const Job* job_ = nullptr;
  const CancelToken* cancel_ = nullptr;  // the caller's, for the current batch
  size_t count_ = 0;
  std::atomic<size_t> next_{0};      // next index to hand out
  size_t active_ = 0;                // workers still inside the current batch
  bool started_ = false;             // a batch was started and not yet finished
  std::vector<std::exception_ptr>* errors_ = nullptr;
};

}  // namespace vostrel
