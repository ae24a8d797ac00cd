// Image streams for the image-export tests, written as PDF dictionary text.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace vostrel::test
