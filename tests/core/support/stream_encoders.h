// Encoders for the classic stream filters (ASCII85, ASCIIHex, RunLength, LZW),
// to write test streams under filter chains. Plain and unoptimised: they only
// need to produce data that a conforming decoder reads back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace vostrel::test {

// With the "~>" end marker; "z" for groups of four zero bytes.
inline std::string ascii85_encode(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 4) {
    const size_t n = std::min<size_t>(4, data.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
      v = (v << 8) | (k < n ? static_cast<uint8_t>(data[i + k]) : 0u);
    if (n == 4 && v == 0) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    out.append(group, n + 1);
    if (out.size() % 64 < 5) out += '\n';
  }
  return out + "~>";
}

inline std::string asciihex_encode(const std::string& data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out + ">";
}

// Runs of a repeated byte become repeat codes, the rest literal runs of up
// to 128 bytes; ends with the end-of-data code 128.
inline std::string runlength_encode(const std::string& data) {
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      out += static_cast<char>(257 - run);
      out += data[i];
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < data.size() && lit < 128 &&
           !(i + lit + 2 < data.size() && data[i + lit] == data[i + lit + 1] && data[i + lit] == data[i + lit + 2]))
      ++lit;
    out += static_cast<char>(lit - 1);
    out.append(data, i, lit);
    i += lit;
  }
  return out + static_cast<char>(128);
}

// PDF's LZW: codes of 9 to 12 bits, most significant bit first, a clear code
// first and whenever the table fills, the end-of-data code last. With
// `early_change` 1 the width grows one code early, as decoders expect by
// default; with 0 only when the table of the current width is full.
inline std::string lzw_encode(const std::string& data, int early_change = 1) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  int width = 9;
  auto put = [&](uint32_t code) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>((acc >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
    acc &= (1u << bits) - 1;
  };
  std::map<std::string, uint32_t> table;
  uint32_t next = 258;
  auto reset = [&] {
    table.clear();
    for (uint32_t c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
    next = 258;
  };
  reset();
  put(256);
  std::string w;
  for (char c : data) {
    std::string wc = w + c;
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    put(table[w]);
    table[wc] = next++;
    // The decoder adds its entry one code later than the encoder: its width
    // switch follows the encoder's count minus one.
    if (next - 1 + early_change >= (1u << width) && width < 12) ++width;
    if (next >= 4095) {
      put(256);
      reset();
      width = 9;
    }
    w = std::string(1, c);
  }
  if (!w.empty()) {
    put(table[w]);
    // The decoder adds its entry for this code before reading the next one.
    if (next + early_change >= (1u << width) && width < 12) ++width;
  }
  put(257);
  if (bits > 0) out += static_cast<char>((acc << (8 - bits)) & 0xFF);
  return out;
}

}  // namespace vostrel::test
