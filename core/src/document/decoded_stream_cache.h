// DecodedStreamCache: the decoded data of a document's streams, keyed by
// object and generation number and shared by every thread, so that a content
// stream, form or font program named by many pages is decoded once.
//
// Bounded in bytes: once the data held pass the capacity, the least recently
// used entries go; data larger than the capacity are handed out but not kept.
// A thread asking for a stream that another thread is decoding waits for that
// result instead of decoding it a second time. Failed decodings are not kept.
//
// Streams most often read once (a page's own content) can be kept only once
// asked for again (Keep::OnReuse): a shared one is then decoded at most
// twice, and a document read page by page does not hold every page's content.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class DecodedStreamCache {
 public:
  using Data = std::shared_ptr<const Bytes>;
  using Decode = std::function<Result<Bytes>()>;
  enum class Keep : uint8_t { Always, OnReuse };
  // Keys of streams decoded once and not kept (Keep::OnReuse) that are
  // remembered; past this many the memory starts over.
  static constexpr size_t kMaxSeenOnce = size_t{1} << 16;

  explicit DecodedStreamCache(size_t capacity_bytes) : capacity_(capacity_bytes) {}
  DecodedStreamCache(const DecodedStreamCache&) = delete;
  DecodedStreamCache& operator=(const DecodedStreamCache&) = delete;

  // The data kept for `key`, or what `decode` gives (run by one thread at a
  // time per key, without the lock held).
  Result<Data> get_or_decode(uint64_t key, const Decode& decode, Keep policy = Keep::Always);

  size_t capacity() const { return capacity_; }
  // What the entries count for now (their bytes and a small overhead each), and their number.
  size_t held_bytes() const;
  size_t size() const;

 private:
  // A decoding under way: the others wait on `done`.
  struct Pending {
    std::condition_variable done_cv;
    bool done = false;
    std::optional<Result<Data>> result;
  };
  using Order = std::list<std::pair<uint64_t, Data>>;

  void keep(uint64_t key, const Data& data);  // with mu_ held

  const size_t capacity_;
  mutable std::mutex mu_;
  Order order_;  // front: least recently used
  std::unordered_map<uint64_t, Order::iterator> entries_;
  std::unordered_map<uint64_t, std::shared_ptr<Pending>> pending_;
  std::unordered_set<uint64_t> seen_once_;
  size_t held_ = 0;
};

}  // namespace vostrel
