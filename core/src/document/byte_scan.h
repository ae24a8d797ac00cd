// Small byte-level helpers of the file readers. White bytes here are exactly
// LF, CR and space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/shared_bytes.h"

namespace vostrel::bytescan {

inline bool is_white(uint8_t c) { return c == 10 || c == 13 || c == 32; }

inline size_t skip_white(ByteView b, size_t pos) {
  while (pos < b.size() && is_white(b[pos])) ++pos;
  return pos;
}

inline bool starts_with(ByteView b, size_t pos, std::string_view word) {
  return pos <= b.size() && b.size() - pos >= word.size() &&
         std::memcmp(b.data() + pos, word.data(), word.size()) == 0;
}

// The first occurrence of `word` at or after `from`; npos when none.
inline size_t find(ByteView b, std::string_view word, size_t from = 0) {
  if (from > b.size()) return std::string_view::npos;
  std::string_view hay(reinterpret_cast<const char*>(b.data()) + from, b.size() - from);
  size_t p = hay.find(word);
  return p == std::string_view::npos ? p : p + from;
}

}  // namespace vostrel::bytescan
