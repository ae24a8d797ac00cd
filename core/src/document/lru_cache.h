// LruCache: a fixed-capacity map whose order is the recency order (front =
// least recently used). Capacity 0 keeps nothing. Not synchronised: the
// document guards each cache with its own mutex.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vostrel {

template <class K, class V>
class LruCache {
 public:
  explicit LruCache(size_t capacity) : capacity_(capacity) {}

  size_t capacity() const { return capacity_; }
  size_t size() const { return map_.size(); }
  bool contains(const K& key) const { return map_.count(key) != 0; }

  // A hit becomes the most recently used entry.
  std::optional<V> get(const K& key) {
    if (capacity_ == 0) return std::nullopt;
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    order_.splice(order_.end(), order_, it->second);
    return it->second->second;
  }

  // Replaces an existing entry (moving it to the back); evicts at most one.
  void insert(const K& key, V value) {
    if (capacity_ == 0) return;
    if (auto it = map_.find(key); it != map_.end()) {
      order_.erase(it->second);
      map_.erase(it);
    }
    order_.emplace_back(key, std::move(value));
    map_.emplace(key, std::prev(order_.end()));
    if (map_.size() > capacity_) {
      map_.erase(order_.front().first);
      order_.pop_front();
    }
  }

 private:
  using Order = std::list<std::pair<K, V>>;
  size_t capacity_;
  Order order_;
  std::unordered_map<K, typename Order::iterator> map_;
};

}  // namespace vostrel
