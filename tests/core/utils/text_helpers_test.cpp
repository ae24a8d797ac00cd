/*
 * Pins down the text helpers by exact output: decoding PDF text strings, escaping markup,
 * formatting boxes and numbers, and shortening. In the decoding tests dec feeds raw bytes and u8
 * builds the expected text from code points, so both can be read against a code table. Lengths
 * count characters, not bytes.
 */
#include "utils/text_helpers.h"

#include <gtest/gtest.h>

#include "utils/utf8.h"

namespace vostrel {
namespace {

std::string dec(std::initializer_list<uint8_t> bytes) {
  Bytes b(bytes);
  return decode_text(ByteView(b));
}

std::string u8(std::initializer_list<char32_t> cps) {
  std::string s;
  for (char32_t c : cps) append_utf8(s, c);
  return s;
}

TEST(DecodeText, Utf16WithByteOrderMark) {
  // D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The cases below drop an odd last
  // byte and turn a lone half into one U+FFFD without swallowing the unit after it.
  EXPECT_EQ(dec({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}), u8({'A', 0x1F600}));
  EXPECT_EQ(dec({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A");
  EXPECT_EQ(dec({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}), u8({0xFFFD, 'A'}));
  EXPECT_EQ(dec({0xFE, 0xFF, 0xDE, 0x00, 0xD8, 0x3D}), u8({0xFFFD, 0xFFFD}));
  EXPECT_EQ(dec({0xFE, 0xFF}), "");
}

TEST(DecodeText, PdfDocEncoding) {
  EXPECT_EQ(dec({0x80, 0x93, 0xA0}), u8({0x2022, 0xFB01, 0x20AC}));
  EXPECT_EQ(dec({0x16}), u8({0x16}));
  // Bytes that PDFDocEncoding leaves undefined decode to NUL. Below, neither FF FE nor EF BB BF
  // counts as a byte order mark.
  EXPECT_EQ(dec({0xAD}), std::string(1, '\0'));
  EXPECT_EQ(dec({0x7F, 0x9F}), std::string(2, '\0'));
  EXPECT_EQ(dec({0xFF, 0xFE, 0x41, 0x00}), u8({0xFF, 0xFE, 'A', 0}));
  EXPECT_EQ(dec({0xEF, 0xBB, 0xBF}), u8({0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(dec({0x18, 0x1F, 0x9E, 0xE9}), u8({0x02D8, 0x02DC, 0x017E, 0xE9}));
  // Every byte gives exactly one character.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  all[0] = 1;  // avoid a leading FE FF by accident (it is not there anyway)
  EXPECT_EQ(utf8_length(decode_text(ByteView(all))), 256u);
}

TEST(Enc, EscapesFiveCharactersAndBorrowsOtherwise) {
  std::string storage;
  EXPECT_EQ(enc("a<b & 'c'", storage), "a&lt;b &amp; &#x27;c&#x27;");
  EXPECT_EQ(enc("\"x>", storage), "&quot;x&gt;");
  const std::string plain = "plain \xC3\xA9\x01";
  auto out = enc(plain, storage);
  EXPECT_EQ(out.data(), plain.data());  // no copy
  std::string acc = "<p>";
  enc_append(acc, "1<2");
  EXPECT_EQ(acc, "<p>1&lt;2");
}

TEST(Bbox2Str, ThreeDecimalsFromTheExactValue) {
  EXPECT_EQ(bbox2str(0.5, 1, 10.25, 100), "0.500,1.000,10.250,100.000");
  // The double nearest 1.2345 lies just below it, so it rounds down; a negative value that rounds
  // to zero keeps its sign.
  EXPECT_EQ(bbox2str(-0.0004, 1.2345, 2, 3), "-0.000,1.234,2.000,3.000");
  EXPECT_EQ(bbox2str(Rect{1e6, -2.0005, 0.0015, 0}), "1000000.000,-2.001,0.002,0.000");
}

TEST(MakeCompatStr, RemovesNul) {
  EXPECT_EQ(make_compat_str(std::string("a\0b\0", 4)), "ab");
}

TEST(ShortenStr, CountsCharacters) {
  const std::string s = "abcdefghijklmnopqrst";  // 20
  // The separator takes 5 characters, leaving 6, so 3 at each end. A limit of 12 leaves 7, still 3
  // each, and 6 leaves too little, so the text is simply cut.
  EXPECT_EQ(shorten_str(s, 11), "abc ... rst");
  EXPECT_EQ(shorten_str(s, 12), "abc ... rst");
  EXPECT_EQ(shorten_str(s, 6), "abcdef");
  EXPECT_EQ(shorten_str(s, 25), s);
  EXPECT_EQ(shorten_str(s, 20), s);
  EXPECT_EQ(shorten_str("abc", 5), "abc");
  EXPECT_EQ(shorten_str(s, 0), "");
  // Non-ASCII text is cut at the same character counts.
  std::string wide;
  for (int i = 0; i < 20; ++i) append_utf8(wide, 0x3042 + i);
  const std::string cut = shorten_str(wide, 11);
  EXPECT_EQ(utf8_length(cut), 11u);
  EXPECT_EQ(cut, u8({0x3042, 0x3043, 0x3044, ' ', '.', '.', '.', ' ', 0x3053, 0x3054, 0x3055}));
  EXPECT_EQ(shorten_str(wide, 2), u8({0x3042, 0x3043}));
}

TEST(FormatInt, RomanAndAlpha) {
  const std::pair<uint32_t, const char*> roman[] = {
      {1, "i"}, {4, "iv"}, {14, "xiv"}, {40, "xl"}, {90, "xc"}, {400, "cd"}, {900, "cm"},
      {1994, "mcmxciv"}, {3999, "mmmcmxcix"}};
  for (auto [v, s] : roman) EXPECT_EQ(format_int_roman(v).value(), s) << v;
  // The upper bound in the message is exclusive: 3999 passes and 4000 fails.
  for (uint32_t bad : {0u, 4000u, 4294967295u})
    EXPECT_EQ(format_int_roman(bad).error().to_string(),
              "invalid argument: value must be in range 1..4000");

  // Letters count from 1 with no zero digit: 702 = 26 * 26 + 26 is zz, and 703 needs a third
  // letter.
  const std::pair<uint32_t, const char*> alpha[] = {
      {1, "a"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {52, "az"}, {53, "ba"}, {702, "zz"},
      {703, "aaa"}, {4294967295u, "mwlqkwu"}};
  for (auto [v, s] : alpha) EXPECT_EQ(format_int_alpha(v).value(), s) << v;
  EXPECT_EQ(format_int_alpha(0).error().to_string(), "invalid argument: value must be positive");
}

TEST(Utf8, Decoding) {
  // The literal is split because b is a hex digit and would otherwise extend the \x80 escape.
  std::string bad = "a\xC0\x80" "b\xED\xA0\x80";
  EXPECT_FALSE(is_valid_utf8(bad));
  EXPECT_TRUE(is_valid_utf8(u8({0xFFFD, 0x10FFFF, 'x'})));
  EXPECT_EQ(utf8_length(bad), 7u);  // a, 2 bad, b, 3 bad
}

}  // namespace
}  // namespace vostrel
