#include "codec/ascii85.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec_test_support.h"

namespace vostrel {
namespace {

using test::bytes_of;

struct Case {
  std::string input;
  Bytes expected;
};

Bytes a85(const std::string& s) { return ascii85decode(bytes_of(s)).value(); }
Bytes hex(const std::string& s) { return asciihexdecode(bytes_of(s)).value(); }

TEST(Ascii85, DecodesTheStandardExamples) {
  const Bytes hello = bytes_of("Hello world!");
  const Case cases[] = {
      {"", {}},
      {"<~", {}},
      {"~>", {}},
      {"<~~>", {}},
      {"<~z~>", {0, 0, 0, 0}},
      {"87cURD]j7BEbo80~>", hello},
      {"<~87cURD]j7BEbo80~>", hello},
      {"87cURD]j7BEbo80", hello},  // no end marker: the text runs to the end
      {"!", {}},                   // a lone final digit writes nothing
      {"!!", {0}},
      {"ab~cd", {0xC9}},  // everything from the first "~" is ignored
      {"s8W-!", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"uuuuu", {0x08, 0x78, 0x0E, 0xC4}},  // above 2^32: wraps to the low 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(a85(c.input), c.expected) << c.input;
}

TEST(Ascii85, StrayBytesAreSkippedAnywhere) {
  const Bytes hello = bytes_of("Hello world!");
  for (const std::string stray : {" ", "\f", "v", "{", "\x01", "\x80", "\xff", "\r\n\t"}) {
    EXPECT_EQ(a85("87cU" + stray + "RD]j7BEbo80~>"), hello) << int(stray[0]);
    EXPECT_EQ(a85(stray + "87cURD]j7BEbo80" + stray), hello) << int(stray[0]);
  }
}

TEST(Ascii85, OnlyALeadingMarkerIsDropped) {
  EXPECT_EQ(a85("<~!!"), Bytes{0});
  // Anywhere else "<" is a digit and "~" ends the text: one digit, no output.
  EXPECT_EQ(a85(" <~!!"), Bytes{});
}

TEST(Ascii85, ZStandsForFiveDigitsWhereverItFalls) {
  EXPECT_EQ(a85("zz"), Bytes(8, 0));
  // Inside a group: "!" + five "!" + three "!" = nine digits, a full group and
  // a final group of four.
  EXPECT_EQ(a85("!z!!!"), Bytes(7, 0));
  EXPECT_EQ(a85("87cURz"), (Bytes{'H', 'e', 'l', 'l', 0, 0, 0, 0}));
}

TEST(AsciiHex, DecodesTheStandardExamples) {
  const Case cases[] = {
      {"4a4B>", {0x4A, 0x4B}},
      {"4 a\n4b", {0x4A, 0x4B}},
      {"A>", {0xA0}},
      {"A", {0xA0}},
      {"AG1", {0xA1}},
      {">41", {}},
      {"", {}},
      {"0123456789abcdefABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.input), c.expected) << c.input;
}

// The rules one byte at a time, as plainly as they can be written: the fast
// paths over 16-byte blocks must give exactly this.
Bytes plain_ascii85(const Bytes& in) {
  size_t i = in.size() >= 2 && in[0] == '<' && in[1] == '~' ? 2 : 0;
  std::string digits;
  for (; i < in.size() && in[i] != '~'; ++i) {
    if (in[i] >= '!' && in[i] <= 'u') digits += static_cast<char>(in[i]);
    else if (in[i] == 'z') digits += "!!!!!";
  }
  Bytes out;
  for (size_t g = 0; g < digits.size(); g += 5) {
    const size_t n = std::min<size_t>(5, digits.size() - g);
    uint64_t v = 0;
    for (size_t k = 0; k < 5; ++k) v = v * 85 + static_cast<uint64_t>((k < n ? digits[g + k] : 'u') - '!');
    const size_t bytes = n == 5 ? 4 : n - 1;
    for (size_t k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * k)));
  }
  return out;
}

Bytes plain_asciihex(const Bytes& in) {
  Bytes out;
  int high = -1;
  for (uint8_t b : in) {
    if (b == '>') break;
    int v = b >= '0' && b <= '9' ? b - '0' : b >= 'a' && b <= 'f' ? b - 'a' + 10 : b >= 'A' && b <= 'F' ? b - 'A' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<uint8_t>(high << 4));
  return out;
}

// Runs of alphabet bytes with one special byte at every position of a 16-byte
// block, behind prefixes of 0 to 16 bytes so that blocks start everywhere.
TEST(AsciiFastPaths, MatchTheByteByByteRules) {
  std::mt19937 rng(1141);
  const std::string specials[] = {"z", "~", ">", " ", "\n", "\x80", "v", "G", "<~"};
  const std::string a85_alphabet = [] {
    std::string s;
    for (char c = '!'; c <= 'u'; ++c) s += c;
    return s;
  }();
  const std::string hex_alphabet = "0123456789abcdefABCDEF";
  auto fill = [&](const std::string& alphabet, size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    return b;
  };
  size_t cases = 0;
  for (size_t prefix = 0; prefix <= 16; ++prefix) {
    for (size_t pos = 0; pos < 16; ++pos) {
      for (const std::string& special : specials) {
        for (const std::string* alphabet : {&a85_alphabet, &hex_alphabet}) {
          Bytes in = fill(*alphabet, prefix + 48);
          in.insert(in.begin() + static_cast<long>(prefix + 16 + pos), special.begin(), special.end());
          // A second stray byte in a random later place, sometimes.
          if (rng() % 2) in.insert(in.begin() + static_cast<long>(prefix + 17 + rng() % 30), ' ');
          EXPECT_EQ(ascii85decode(in).value(), plain_ascii85(in)) << std::string(in.begin(), in.end());
          EXPECT_EQ(asciihexdecode(in).value(), plain_asciihex(in)) << std::string(in.begin(), in.end());
          ++cases;
        }
      }
    }
  }
  // Plain random bytes, biased towards the alphabets.
  for (int i = 0; i < 500; ++i) {
    Bytes in = fill(i % 2 ? a85_alphabet + "z  ~>\n" : hex_alphabet + " >\n", 1 + rng() % 80);
    EXPECT_EQ(ascii85decode(in).value(), plain_ascii85(in));
    EXPECT_EQ(asciihexdecode(in).value(), plain_asciihex(in));
  }
  EXPECT_GT(cases, 4000u);
}

}  // namespace
}  // namespace vostrel
