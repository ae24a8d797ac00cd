// Eight one-byte pixels read as one 64-bit word, so that scans and packing
// of fax lines go eight pixels per step.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vostrel::ccitt {

// Multiplied by a byte value: that value in every byte of a word.
inline constexpr uint64_t kEveryByte = 0x0101010101010101u;

// Pixel p[i] in byte i (bits 8i..8i+7) whatever the host's byte order.
inline uint64_t load_le64(const int8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// One bit per byte of `word`, set where the byte is not zero; byte 0 gives the
// most significant bit.
inline uint8_t nonzero_bytes_msb_first(uint64_t word) {
  constexpr uint64_t kLow7 = kEveryByte * 0x7F;
  constexpr uint64_t kHigh = kEveryByte * 0x80;
  // The high bit of each byte, set when the byte is not zero (no carry crosses
  // a byte: each byte's low seven bits plus 0x7F stay below 0x100).
  const uint64_t high = (((word & kLow7) + kLow7) | word) & kHigh;
  // Byte i's flag (bit 8i after the shift) lands on bit 63 - i; no two
  // products share a bit, so nothing carries into the top byte.
  return static_cast<uint8_t>(((high >> 7) * 0x8040201008040201u) >> 56);
}

}  // namespace vostrel::ccitt
