#include "api/utf8_check.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/utf8.h"

namespace vostrel {
namespace {

TEST(Utf8Check, AcceptsWellFormedText) {
  for (std::string_view s : {"", "plain ascii text\x0c", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                             "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "0123456789abcdef\xC3\xA9"}) {
    EXPECT_FALSE(utf8_error(s).has_value()) << s;
  }
}

TEST(Utf8Check, ReportsTheFirstInvalidSequence) {
  struct Case {
    std::string_view bytes;
    const char* message;
  };
  const Case cases[] = {
      {"ab\xFFz", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong lead
      {"x\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"}, // overlong 3-byte
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"0123456789\xE2\x82", "incomplete utf-8 byte sequence from index 10"},
      {"\xC3\xA9\x80", "invalid utf-8 sequence of 1 bytes from index 2"},   // stray continuation
  };
  for (const auto& c : cases) {
    auto e = utf8_error(c.bytes);
    ASSERT_TRUE(e.has_value()) << c.message;
    EXPECT_EQ(*e, c.message);
  }
}

// Every lead byte with every second byte and the third bytes at the edges of
// the continuation range, at the end of the text and before more: the same
// verdict as reading each sequence with utf8_sequence.
TEST(Utf8Check, AgreesWithTheSequenceReader) {
  auto reference = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      size_t bad = 0;
      const size_t len = utf8_sequence(s, i, &bad);
      if (len == 0) return false;
      i += len;
    }
    return true;
  };
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int second = 0; second < 0x100; ++second) {
      for (int third : {-1, 0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) {
        std::string s = "x";
        s += static_cast<char>(lead);
        s += static_cast<char>(second);
        if (third >= 0) s += static_cast<char>(third);
        for (const std::string& text : {s, s + "\x80\xBF", s + "tail"}) {
          ASSERT_EQ(!utf8_error(text).has_value(), reference(text))
              << std::hex << lead << " " << second << " " << third;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vostrel
