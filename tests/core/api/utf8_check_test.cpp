#include "api/utf8_check.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vostrel
