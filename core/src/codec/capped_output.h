// CappedOutput: the sink the stream decoders write through to honour an
// optional output cap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "codec/decoded_bytes.h"

namespace vostrel {

// An output vector that accepts bytes up to a cap. A write that would pass the
// cap keeps the part that fits and marks the output full; the decoder then
// stops. Without a cap it is a plain growing vector.
class CappedOutput {
 public:
  explicit CappedOutput(std::optional<size_t> max_output)
      : cap_(max_output.value_or(std::numeric_limits<size_t>::max())) {}

  // Reserves at most the cap, so a size guessed from the input allocates no more
  // than the caller allowed.
  void reserve(size_t n) { out_.data.reserve(std::min(n, cap_)); }

  bool full() const { return out_.stopped_at_limit; }
  size_t size() const { return out_.data.size(); }
  const Bytes& data() const { return out_.data; }

  // Each returns false once the cap has been hit (by this write or before).
  bool put(uint8_t b) {
    if (out_.stopped_at_limit) return false;
    if (out_.data.size() >= cap_) return mark_full();
    out_.data.push_back(b);
    return true;
  }
  bool append(const uint8_t* p, size_t n) {
    if (out_.stopped_at_limit) return false;
    const size_t room = cap_ - out_.data.size();
    if (n > room) {
      out_.data.insert(out_.data.end(), p, p + room);
      return mark_full();
    }
    out_.data.insert(out_.data.end(), p, p + n);
    return true;
  }
  // Adds n zero bytes, or as many as fit when n would pass the cap (that
  // marks the output full), and returns them for the caller to write in place.
  std::span<uint8_t> extend(size_t n) {
    if (out_.stopped_at_limit) return {};
    const size_t at = out_.data.size();
    const size_t room = cap_ - at;
    out_.data.resize(at + std::min(n, room));
    if (n > room) mark_full();
    return {out_.data.data() + at, out_.data.size() - at};
  }
  bool fill(uint8_t b, size_t n) {
    if (out_.stopped_at_limit) return false;
    const size_t room = cap_ - out_.data.size();
    out_.data.insert(out_.data.end(), std::min(n, room), b);
    return n > room ? mark_full() : true;
  }

  DecodedBytes take() { return std::move(out_); }

 private:
  bool mark_full() {
    out_.stopped_at_limit = true;
    return false;
  }

  size_t cap_;
  DecodedBytes out_;
};

}  // namespace vostrel
