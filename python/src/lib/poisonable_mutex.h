// A mutex around a value that is marked broken when an exception leaves a
// scope holding it: the value may then be half-updated, and later holders are
// told so (Guard::broken) and take their own fallback instead of trusting it.
// A broken mutex still locks and unlocks normally; it never heals.
//
//   PoisonableMutex<std::vector<int>> items;
//   {
//     auto guard = items.lock();
//     if (guard.broken()) return fallback();
//     guard->push_back(1);  // an exception here marks `items` broken
//   }
//
// Rules for the bindings: hold it with the interpreter lock either always or
// never. A holder that has the interpreter lock must not release it, nor run
// Python code (which may release it or re-enter on this thread), while
// holding this mutex; create Python objects before locking and drop
// references after unlocking.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace vostrel::py_bind {

template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_at_lock_)
        owner_.broken_.store(true, std::memory_order_relaxed);
      owner_.mutex_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // True when the mutex was already broken when this guard took it.
    bool broken() const { return broken_; }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(owner), exceptions_at_lock_(std::uncaught_exceptions()) {
      owner_.mutex_.lock();
      broken_ = owner_.broken_.load(std::memory_order_relaxed);
    }

    PoisonableMutex& owner_;
    int exceptions_at_lock_;
    bool broken_ = false;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  Guard lock() { return Guard(*this); }
  bool is_broken() const { return broken_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

}  // namespace vostrel::py_bind
