// A bounded channel from one blocking sender thread to asynchronous
// receivers. The sender blocks while the channel is full; a receive never
// blocks: it registers a waiter that is handed the next item (or the end) as
// soon as there is one. Waiters are served in the order they arrived, one
// item each; a waiter abandoned before it was served takes nothing.
//
// Waiters are called without the channel's lock, on whichever thread made
// the item available (the sender's, or the receiver's when an item was
// queued already), so they must only hand the item on.
//
// The receiving end is a Receiver handle: when the last handle goes, the
// queued items are dropped and every send, blocked or not, fails.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vostrel::py_bind::stream {

template <class T>
class AsyncChannel {
 public:
  class Waiter {
   public:
    virtual ~Waiter() = default;
    // The next item, or nullopt once the sender has closed and nothing is left.
    virtual void deliver(std::optional<T> item) = 0;
  };

  explicit AsyncChannel(size_t capacity) : capacity_(capacity) {}
  AsyncChannel(const AsyncChannel&) = delete;
  AsyncChannel& operator=(const AsyncChannel&) = delete;

  // Blocks while the channel is full; false (the item dropped) when the
  // receiving end is gone.
  bool send(T item) {
    std::shared_ptr<Waiter> waiter;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      space_.wait(lock, [this] { return receiver_closed_ || !waiters_.empty() || queue_.size() < capacity_; });
      if (receiver_closed_) return false;
      if (waiters_.empty()) {
        queue_.push_back(std::move(item));
        return true;
      }
      // Waiters wait only on an empty queue, so the oldest takes this item.
      waiter = std::move(waiters_.front());
      waiters_.pop_front();
    }
    waiter->deliver(std::move(item));
    return true;
  }

  // No further items: waiting receivers, and later ones once the queue is
  // drained, get the end.
  void close_sender() {
    std::deque<std::shared_ptr<Waiter>> ended;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sender_closed_ = true;
      ended.swap(waiters_);
    }
    for (const auto& w : ended) w->deliver(std::nullopt);
  }

  // Hands `waiter` the next item now if there is one (or the end), else
  // queues it behind the earlier waiters.
  void receive(std::shared_ptr<Waiter> waiter) {
    std::optional<T> item;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty() && !sender_closed_) {
        waiters_.push_back(std::move(waiter));
        return;
      }
      if (!queue_.empty()) {
        item.emplace(std::move(queue_.front()));
        queue_.pop_front();
        space_.notify_one();
      }
    }
    waiter->deliver(std::move(item));
  }

  // Withdraws a waiter that has not been served; true when it was waiting.
  bool abandon(const Waiter* waiter) {
    std::shared_ptr<Waiter> removed;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
      if (it->get() == waiter) {
        removed = std::move(*it);
        waiters_.erase(it);
        return true;
      }
    }
    return false;
  }

  // The receiving end is gone: queued items are dropped, sends fail.
  void close_receiver() {
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      receiver_closed_ = true;
      dropped.swap(queue_);
    }
    space_.notify_all();
  }

  size_t queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable space_;
  std::deque<T> queue_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

// A handle to the receiving end; the channel's receiver closes with the
// last handle.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<AsyncChannel<T>> channel) : channel_(std::move(channel)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { channel_->close_receiver(); }

  AsyncChannel<T>& channel() const { return *channel_; }

 private:
  std::shared_ptr<AsyncChannel<T>> channel_;
};

}  // namespace vostrel::py_bind::stream
