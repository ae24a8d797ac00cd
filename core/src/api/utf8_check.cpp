#include "api/utf8_check.h"

#include <cstdint>
#include <cstring>

#include "utils/utf8.h"

namespace vostrel {

std::optional<std::string> utf8_error(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // ASCII fast path, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, sizeof w);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    // Two- and three-byte sequences whose lead allows every continuation
    // (most non-Latin text), checked here; the rest below.
    const uint8_t c = p[i];
    if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
        (p[i + 2] & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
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
