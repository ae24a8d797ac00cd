// Image streams for the image-export tests, written as PDF dictionary text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "model/pdf_object.h"
#include "parser/pdf_parser.h"

namespace vostrel::test {

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline PDFDict dict_of(std::string_view text) {
  auto obj = PDFParser::from_bytes(text).parse_object();
  EXPECT_TRUE(obj.ok() && obj->is_dict()) << text;
  if (!obj.ok() || !obj->is_dict()) return {};
  return *obj->dict_if();
}

// A stream with the dictionary `dict` (PDF text, "<< >>" included) and the
// stored bytes `data`.
inline PDFStream stream_of(std::string_view dict, std::string_view data) {
  return PDFStream(dict_of(dict), bytes_of(data));
}

inline std::string hex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// An LZW stream whose codes spell ever longer runs of zero bytes: code 258
// is "00", 259 "000" and so on, so n codes give about n * n / 2 bytes.
inline std::string lzw_zero_bomb(size_t codes) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code, int width) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc >> (bits - 8)));
      bits -= 8;
    }
    acc &= (1u << bits) - 1;
  };
  int width = 9;
  uint32_t next = 258;
  put(0, width);
  for (size_t i = 0; i < codes && next < 4095; ++i) {
    put(next, width);
    ++next;
    if (width < 12 && next + 1 >= (1u << width)) ++width;
  }
  if (bits > 0) put(0, 8 - bits);
  return out;
}

}  // namespace vostrel::test
