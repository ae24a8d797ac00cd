// BoundedChannel<T>: a multi-producer, single-consumer queue with a fixed
// capacity. Producers block while it is full; `send` fails once the receiver
// has gone, so producers can stop. The receiver sees the end of the channel
// when every producer has closed its side and the queue is drained.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vostrel {

template <class T>
class BoundedChannel {
 public:
  // `capacity` 0 is taken as 1. `senders` is the number of producers that
  // will each call close_sender() once.
  explicit BoundedChannel(size_t capacity, size_t senders = 1)
      : capacity_(capacity == 0 ? 1 : capacity), senders_(senders) {}

  BoundedChannel(const BoundedChannel&) = delete;
  BoundedChannel& operator=(const BoundedChannel&) = delete;

  // Blocks while the queue is full. False when the receiver has closed: the
  // value is dropped and the producer should stop.
  bool send(T value) {
    std::unique_lock<std::mutex> lock(mu_);
    not_full_.wait(lock, [&] { return receiver_closed_ || queue_.size() < capacity_; });
    if (receiver_closed_) return false;
    queue_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // Blocks until a value arrives; none when all producers have closed and the
  // queue is empty (or the receiver side itself was closed).
  std::optional<T> recv() {
    std::unique_lock<std::mutex> lock(mu_);
    not_empty_.wait(lock, [&] { return !queue_.empty() || senders_ == 0 || receiver_closed_; });
    if (queue_.empty() || receiver_closed_) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return value;
  }

  // A producer is done. Extra calls are ignored.
  void close_sender() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (senders_ > 0) --senders_;
    }
    not_empty_.notify_all();
  }

  // The consumer is gone: pending and future sends fail, queued values are dropped.
  void close_receiver() {
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> lock(mu_);
      receiver_closed_ = true;
      dropped.swap(queue_);
    }
    not_full_.notify_all();
    not_empty_.notify_all();
  }

  size_t capacity() const { return capacity_; }

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> queue_;
  size_t senders_;
  bool receiver_closed_ = false;
};

}  // namespace vostrel
