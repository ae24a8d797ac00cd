// A real used as a key of a hash or ordered map in table extraction: keys are
// equal when the reals compare equal, so -0.0 and +0.0 are one key, and all
// NaNs are one key. Hashing follows the same equality; the ordered form puts
// NaN after every number.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vostrel {

struct KeyF64 {
  double value = 0.0;

  KeyF64() = default;
  explicit KeyF64(double v) : value(v) {}

  // One bit pattern per key: both zeros give +0.0's, every NaN one quiet NaN's.
  uint64_t canonical_bits() const {
    if (std::isnan(value)) return 0x7FF8000000000000ULL;
    if (value == 0.0) return 0;
    return std::bit_cast<uint64_t>(value);
  }

  friend bool operator==(KeyF64 a, KeyF64 b) {
    return a.value == b.value || (std::isnan(a.value) && std::isnan(b.value));
  }
};

struct KeyF64Hash {
  // The bits of nearby reals differ in their low bits only; mix them so every
  // bucket bit depends on the whole value.
  std::size_t operator()(KeyF64 k) const {
    uint64_t x = k.canonical_bits();
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
  }
};

// Ordered maps: the usual order of numbers, every NaN equal to every NaN and
// after every number.
struct KeyF64Less {
  bool operator()(KeyF64 a, KeyF64 b) const {
    return !std::isnan(a.value) && (std::isnan(b.value) || a.value < b.value);
  }
};

}  // namespace vostrel
