#include "lib/call_helper.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace vostrel::py_bind {

namespace {

// The idle helpers. Never destroyed: helpers ending on their own use it
// until the process ends.
struct Pool {
  std::mutex mu;
  std::vector<CallHelper*> idle;
};

Pool* g_pool = nullptr;

// Fork holds the pool's lock, so the child's copy is in a known state; the
// child then starts from an empty pool, the parent's helpers being threads
// it does not have (their objects are left as they are).
void lock_for_fork() {
  g_pool->mu.lock();
}
void unlock_after_fork() {
  g_pool->mu.unlock();
}
void reset_after_fork() {
  g_pool = new Pool();
}

Pool& pool() {
  static const bool ready = [] {
    g_pool = new Pool();
    pthread_atfork(&lock_for_fork, &unlock_after_fork, &reset_after_fork);
    return true;
  }();
  (void)ready;
  return *g_pool;
}

// Takes h out of the idle list; false when a call took it first.
bool leave_pool(CallHelper* h) {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  auto it = std::find(p.idle.begin(), p.idle.end(), h);
  if (it == p.idle.end()) return false;
  p.idle.erase(it);
  return true;
}

}  // namespace

CallHelper* CallHelper::acquire() {
  Pool& p = pool();
  {
    std::lock_guard lock(p.mu);
    if (!p.idle.empty()) {
      CallHelper* h = p.idle.back();
      p.idle.pop_back();
      return h;
    }
  }
  auto* h = new CallHelper();
  try {
    h->thread_ = std::thread([h] { h->loop(); });
  } catch (const std::system_error&) {
    delete h;
    return nullptr;
  }
  return h;
}

void CallHelper::start(const std::function<void()>& job) {
  {
    std::lock_guard lock(mu_);
    job_ = &job;
    done_ = false;
  }
  job_cv_.notify_one();
}

bool CallHelper::wait_done(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return done_cv_.wait_for(lock, timeout, [&] { return done_; });
}

void CallHelper::wait_done() {
  std::unique_lock lock(mu_);
  done_cv_.wait(lock, [&] { return done_; });
}

void CallHelper::release() {
  {
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    if (p.idle.size() < kMaxIdle) {
      p.idle.push_back(this);
      return;
    }
  }
  retire();
}

void CallHelper::retire() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  job_cv_.notify_one();
  thread_.join();
  delete this;
}

void CallHelper::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!job_cv_.wait_for(lock, kIdleLife, [&] { return job_ != nullptr || quit_; })) {
      // Idle too long: end, unless a call has just taken this helper.
      lock.unlock();
      if (leave_pool(this)) {
        thread_.detach();
        delete this;
        return;
      }
      lock.lock();
      continue;
    }
    if (quit_) return;  // retire() joins
    const std::function<void()>* job = std::exchange(job_, nullptr);
    lock.unlock();
    (*job)();
    lock.lock();
    done_ = true;
    // Told with the lock given up, so that the caller, woken, need not
    // wait for it here.
    lock.unlock();
    done_cv_.notify_one();
    lock.lock();
  }
}

}  // namespace vostrel::py_bind
