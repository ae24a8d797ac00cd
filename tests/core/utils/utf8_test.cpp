#include "utils/utf8.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// Each maximal ill-formed subpart becomes one U+FFFD.
TEST(Utf8, LossyReplacesMaximalIllFormedSubparts) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\x80z", "a" + r + "z"},
      {"\xE2\x82", r},                     // truncated three-byte sequence: one
      {"\xE2\x82z", r + "z"},
      {"\xF0\x9F\x98", r},                 // truncated four-byte sequence: one
      {"\xED\xA0\x80", r + r + r},         // surrogate: lead refuses the second byte
      {"\xC0\xAF", r + r},                 // overlong lead
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xFF", r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8, SequenceReportsCodePointOrBadLength) {
  size_t bad = 0;
  char32_t cp = 0;
  EXPECT_EQ(utf8_sequence("\xF0\x9F\x98\x80", 0, &bad, &cp), 4u);
  EXPECT_EQ(cp, U'\U0001F600');
  EXPECT_EQ(utf8_sequence("\xF0\x9F\x98", 0, &bad), 0u);
  EXPECT_EQ(bad, 3u);
}

}  // namespace
}  // namespace vostrel
