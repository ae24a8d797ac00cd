// Reading parameters off the front of a fuzz input, so one input carries both
// the settings of a call and the data it works on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel::fuzz {

// Output cap of the codec targets: large enough for every real test image,
// small enough that a bomb costs milliseconds.
inline constexpr size_t kCodecCap = size_t{1} << 20;

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next byte, 0 once the input is used up.
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>((byte() << 8) | byte()); }
  bool flag() { return (byte() & 1) != 0; }
  // Everything not taken yet.
  ByteView rest() const { return ByteView(data_ + pos_, size_ - pos_); }
  // A small output cap that falls at every place of short outputs, so
  // that the code stopping at a cap runs as often as the code running to the end.
  size_t small_cap() const { return size_ % 4096; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace vostrel::fuzz
