// Helpers for the font tests: objects from PDF syntax, bytes from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/pdf_object.h"
#include "parser/pdf_parser.h"

namespace vostrel::test {

inline PDFObject obj(std::string_view text) {
  auto parser = PDFParser::from_bytes(text);
  auto r = parser.parse_object();
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? std::move(r).value() : PDFObject();
}

inline PDFDict dict(std::string_view text) {
  PDFObject o = obj(text);
  const PDFDict* d = o.dict_if();
  EXPECT_NE(d, nullptr) << text;
  return d ? *d : PDFDict{};
}

inline ByteView bytes(std::string_view s) {
  return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace vostrel::test
