// Hex helpers for the security tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::test {

// Turns hex text into bytes and back for test data. Decoding skips characters that are not hex
// digits, so spaces and line breaks may sit inside the text, and a last digit without a partner
// yields no byte.
inline std::vector<uint8_t> unhex(std::string_view hex) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    // hi holds the first digit of a pair, or -1 when none is pending: "4f" stores 4, then pushes 4
    // * 16 + 15 = 79.
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

template <class Container>
std::string tohex(const Container& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

inline std::vector<uint8_t> bytes_of(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace vostrel::test
