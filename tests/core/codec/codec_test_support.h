// Test support for the codec tests: committed fixture files, the one strip of
// a TIFF, hand-written bit strings and seeded random bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "model/shared_bytes.h"

namespace vostrel::test {

inline Bytes read_fixture(const std::string& name) {
  std::ifstream f(std::string(VOSTREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The image of a one-strip TIFF as stored (still compressed): enough of the
// format to read what tiffcp writes (either byte order, SHORT or LONG values).
struct TiffStrip {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t compression = 0;
  Bytes data;
};

inline TiffStrip read_tiff_strip(const Bytes& file) {
  TiffStrip out;
  if (file.size() < 8) return out;
  const bool le = file[0] == 'I';
  auto u16 = [&](size_t p) -> uint32_t {
    return le ? file[p] | file[p + 1] << 8 : file[p] << 8 | file[p + 1];
  };
  auto u32 = [&](size_t p) -> uint32_t {
    return le ? u16(p) | u16(p + 2) << 16 : u16(p) << 16 | u16(p + 2);
  };
  const size_t ifd = u32(4);
  const uint32_t count = u16(ifd);
  uint32_t offset = 0, length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    const uint32_t tag = u16(e);
    const uint32_t value = u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
    EXPECT_EQ(u32(e + 4), 1u) << "one value per tag (one strip) expected, tag " << tag;
    if (tag == 256) out.width = value;
    if (tag == 257) out.height = value;
    if (tag == 259) out.compression = value;
    if (tag == 273) offset = value;
    if (tag == 279) length = value;
  }
  if (offset <= file.size() && length <= file.size() - offset)
    out.data.assign(file.begin() + offset, file.begin() + offset + length);
  return out;
}

// "0010 1110" -> bytes, most significant bit first; spaces are for reading,
// missing low bits of the last byte are 0.
inline Bytes bits_to_bytes(std::string_view bits) {
  Bytes out;
  size_t n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

inline Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace vostrel::test
