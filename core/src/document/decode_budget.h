// DecodeBudget: the bytes that the stream decoders of one document may still
// produce. A small file can name streams that inflate a thousandfold, and
// name them again and again; the budget bounds that work as a whole, where
// the inflater's cap bounds one stream. Checked before each decoding (whose
// output it caps), charged after. Thread-safe; decodings running at once may
// overshoot it by what each was allowed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vostrel {

class DecodeBudget {
 public:
  explicit DecodeBudget(uint64_t limit) : limit_(limit), remaining_(limit) {}

  uint64_t limit() const { return limit_.load(std::memory_order_relaxed); }
  uint64_t remaining() const { return remaining_.load(std::memory_order_relaxed); }
  bool spent() const { return remaining_.load(std::memory_order_relaxed) == 0; }

  // What one decoding may produce now: `cap` or less, 0 once spent.
  size_t allowance(size_t cap) const {
    return static_cast<size_t>(std::min<uint64_t>(cap, remaining_.load(std::memory_order_relaxed)));
  }

  // Takes `bytes` off what remains, stopping at 0.
  void charge(uint64_t bytes) {
    uint64_t left = remaining_.load(std::memory_order_relaxed);
    while (!remaining_.compare_exchange_weak(left, left > bytes ? left - bytes : 0, std::memory_order_relaxed)) {
    }
  }

  // The whole limit again (a new call on the same document).
  void renew() { remaining_.store(limit(), std::memory_order_relaxed); }
  // A new limit, all of it available.
  void reset(uint64_t limit) {
    limit_.store(limit, std::memory_order_relaxed);
    renew();
  }

 private:
  std::atomic<uint64_t> limit_;
  std::atomic<uint64_t> remaining_;
};

}  // namespace vostrel
