/*
 * Runs batches of indexed jobs on a fixed set of threads, or on the caller for an inline pool.
 * start() publishes a batch under the mutex and bumps the generation; each worker wakes on the new
 * number, copies the batch's fields, draws indices from a shared counter until they run out, then
 * signs off. finish() waits for the last sign-off, so a batch is over before the next one replaces
 * its fields. Exceptions land in the caller's vector by index.
 */
#include "api/worker_pool.h"

#include <sched.h>

#include <cerrno>

#include <new>
#include <stdexcept>
#include <system_error>

namespace vostrel {

size_t available_processor_count() {
  // Grow the mask for machines with more CPUs than the fixed cpu_set_t holds.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 1;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const int rc = sched_getaffinity(0, bytes, set);
    const int n = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    // Saved before CPU_FREE, which may change errno.
    const int err = errno;
    CPU_FREE(set);
    if (rc == 0) return n > 0 ? static_cast<size_t>(n) : 1;
    // EINVAL means the mask is too small for the kernel's CPU count, so the loop doubles it, from
    // 1024 to 2048 and on up to 65536. A larger mask would not cure another error.
    if (err != EINVAL) return 1;
  }
  return 1;
}

Result<std::unique_ptr<WorkerPool>> WorkerPool::create(size_t threads) {
  if (threads == 0) threads = 1;
  std::unique_ptr<WorkerPool> pool(new WorkerPool());
  pool->threads_.reserve(threads);
  for (size_t slot = 0; slot < threads; ++slot) {
    try {
      // The thread keeps a raw pointer: the pool lives on the heap, so handing over the unique_ptr
      // does not move it.
      pool->threads_.emplace_back([p = pool.get(), slot] { p->worker_loop(slot); });
    } catch (const std::system_error& e) {
      // The destructor stops and joins the threads that did start.
      return PdfError::decode_error(e.what());
    } catch (const std::bad_alloc&) {
      return PdfError::decode_error("out of memory starting a worker thread");
    }
  }
  return pool;
}

Result<std::unique_ptr<WorkerPool>> WorkerPool::create_or_inline(size_t threads) {
  if (threads > 1) return create(threads);
  std::unique_ptr<WorkerPool> pool(new WorkerPool());
  pool->inline_ = true;
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

std::vector<std::exception_ptr> WorkerPool::run(size_t count, const Job& job) {
  std::vector<std::exception_ptr> errors(count);
  if (count == 0) return errors;
  if (inline_) {
    for (size_t i = 0; i < count; ++i) run_one(job, i, 0, errors);
    return errors;
  }
  start(count, job, errors);
  finish();
  return errors;
}

void WorkerPool::start(size_t count, const Job& job, std::vector<std::exception_ptr>& errors) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    job_ = &job;
    cancel_ = CancelScope::current();
    count_ = count;
    errors_ = &errors;
    next_.store(0, std::memory_order_relaxed);
    // Counts every thread, even one that will find no index left: with 4 threads and 2 indices
    // finish() still waits for 4 sign-offs, so no worker draws from the counter after its next
    // reset.
    active_ = threads_.size();
    started_ = true;
    ++generation_;
  }
  work_cv_.notify_all();
}

void WorkerPool::finish() {
  std::unique_lock<std::mutex> lock(mu_);
  if (!started_) return;
  done_cv_.wait(lock, [this] { return active_ == 0; });
  started_ = false;
  job_ = nullptr;
  cancel_ = nullptr;
  errors_ = nullptr;
  count_ = 0;
}

void WorkerPool::run_one(const Job& job, size_t i, size_t slot, std::vector<std::exception_ptr>& errors) {
  // Nothing may leave a worker thread: a throwing job becomes its index's
  // error, and so does a job skipped or cut short by a cancel.
  try {
    if (!CancelScope::requested()) job(i, slot);
    if (CancelScope::requested()) throw std::runtime_error(CancelToken::kMessage);
  } catch (...) {
    errors[i] = std::current_exception();
  }
}

void WorkerPool::worker_loop(size_t slot) {
  uint64_t seen = 0;
  for (;;) {
    const Job* job;
    size_t count;
    std::vector<std::exception_ptr>* errors;
    const CancelToken* cancel;
    {
      std::unique_lock<std::mutex> lock(mu_);
      work_cv_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
      count = count_;
      errors = errors_;
      cancel = cancel_;
    }
    CancelScope scope(cancel);
    // Each worker overshoots once: 3 indices and 4 workers leave the counter at 7. Relaxed order
    // is enough, as the mutex publishes the batch's fields and, at the sign-off, the jobs' writes.
    for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count;) run_one(*job, i, slot, *errors);
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (--active_ == 0) done_cv_.notify_all();
    }
  }
}

PdfError WorkerPool::error_from_exception(const std::exception_ptr& e) {
  // Null reaches this from map() or guarded() when there is neither a result nor an exception.
  if (!e) return PdfError::decode_error("page job produced no result");
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return PdfError::decode_error(ex.what());
  } catch (...) {
    return PdfError::decode_error("unknown failure in a page job");
  }
}

}  // namespace vostrel
