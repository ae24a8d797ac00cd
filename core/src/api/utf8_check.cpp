#include "api/utf8_check.h"

#include <cstdint>

#include "utils/utf8.h"

namespace vostrel {

std::optional<std::string> utf8_error(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // ASCII fast path, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w = 0;
      for (size_t k = 0; k < 8; ++k) w |= static_cast<uint64_t>(p[i + k]) << (8 * k);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    size_t bad = 0;
    const size_t len = utf8_sequence(bytes, i, &bad);
    if (len == 0) {
      const bool truncated = i + bad >= n && bad > 0 && p[i] >= 0xC2 && p[i] <= 0xF4;
      if (truncated)
        return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      return "invalid utf-8 sequence of " + std::to_string(bad) + " bytes from index " +
             std::to_string(i);
    }
    i += len;
  }
  return std::nullopt;
}

}  // namespace vostrel
