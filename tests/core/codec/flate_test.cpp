/*
 * Text packed by zlib's own compressor is fed to the decoders whole, cut short or damaged.
 * inflate_zlib gives the full data or no value, while inflate_tolerant gives what it could decode.
 * flate_decode is held to the first result where there is one and to the second otherwise. The
 * last test checks that rule over a table of altered headers and trailers.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "codec/flate.h"

namespace vostrel {
namespace {

// compressBound gives the worst-case size for the buffer; compress2 then overwrites n with the
// size it really used, so the resize must come after it.
Bytes compress_text(const std::string& text, int level = 6) {
  uLongf n = compressBound(text.size());
  Bytes out(n);
  compress2(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size(), level);
  out.resize(n);
  return out;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The running number makes each line different, so a comparison also catches output that is
// shifted or repeated. The text is 60890 bytes long.
std::string sample_text() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "BT /F1 12 Tf (line " + std::to_string(i) + ") Tj ET\n";
  return s;
}

TEST(Flate, WholeStreamRoundTrips) {
  const std::string text = sample_text();
  auto z = compress_text(text);
  auto out = inflate_zlib(z);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(as_text(*out), text);
  EXPECT_EQ(as_text(flate_decode(z)), text);
}

TEST(Flate, TrailingGarbageAfterStreamEndIsIgnored) {
  auto z = compress_text("hello world");
  z.push_back('\n');
  z.push_back('x');
  EXPECT_EQ(as_text(flate_decode(z)), "hello world");
}

TEST(Flate, TruncatedStreamGivesThePrefix) {
  const std::string text = sample_text();
  auto z = compress_text(text, 0);  // stored blocks: prefix length is predictable
  // The cut takes the four checksum bytes and the end of the deflate data, so the strict inflater
  // has no complete stream to return.
  z.resize(z.size() - 100);
  EXPECT_FALSE(inflate_zlib(z).has_value());
  auto out = flate_decode(z);
  ASSERT_GT(out.size(), 1000u);
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(as_text(out), text.substr(0, out.size()));
}

TEST(Flate, DamageInTheMiddleKeepsWhatDecodedBefore) {
  const std::string text = sample_text();
  auto z = compress_text(text);
  for (size_t i = z.size() / 2; i < z.size() / 2 + 16; ++i) z[i] = 0xFF;
  auto out = flate_decode(z);
  EXPECT_LT(out.size(), text.size());
  // What came out before the damage is the genuine text.
  size_t good = 0;
  while (good < out.size() && out[good] == static_cast<uint8_t>(text[good])) ++good;
  // Damaged codes may still decode to wrong bytes for a while, so only a non-empty genuine prefix
  // is required, not that all of the output is genuine.
  EXPECT_GT(good, 0u);
}

TEST(Flate, NotCompressedDataDecodesToNothing) {
  // Read as a zlib header, 'B' (0x42) has method 2 in its low four bits, where deflate is 8.
  EXPECT_TRUE(flate_decode(Bytes{'B', 'T', ' ', 'E', 'T'}).empty());
  EXPECT_TRUE(flate_decode(Bytes{}).empty());
  EXPECT_TRUE(inflate_tolerant(Bytes{0x78}).empty());
}

TEST(Flate, TolerantInflaterMatchesStrictOnGoodData) {
  const std::string text = sample_text();
  auto z = compress_text(text, 9);
  EXPECT_EQ(as_text(inflate_tolerant(z)), text);
}

TEST(Flate, HighlyCompressibleOutputLargerThanBlocks) {
  std::string text(300000, 'a');
  auto z = compress_text(text, 9);
  EXPECT_EQ(inflate_tolerant(z).size(), text.size());
  EXPECT_EQ(flate_decode(z).size(), text.size());
}

// The filter reads no trailer checksum: whatever the trailer and header, it
// gives what the strict inflater gives, or the tolerant one when the strict
// one fails.
TEST(Flate, FilterGivesTheStrictThenTolerantResultWhateverTheTrailer) {
  const std::string text = sample_text();
  const Bytes good = compress_text(text);
  struct Case {
    const char* name;
    Bytes input;
  };
  std::vector<Case> cases;
  cases.push_back({"good", good});
  Bytes bad_sum = good;
  bad_sum.back() ^= 0x5A;
  cases.push_back({"wrong checksum", bad_sum});
  Bytes short_trailer = good;
  short_trailer.resize(good.size() - 2);
  cases.push_back({"trailer cut short", short_trailer});
  Bytes no_trailer = good;
  no_trailer.resize(good.size() - 4);
  cases.push_back({"no trailer", no_trailer});
  Bytes dictionary = good;
  // Sets the preset-dictionary bit and clears the five check bits, which the next statement fills
  // in again so that the header is a multiple of 31. With 0x78 0x9C, the second byte becomes 0xA0;
  // 0x78A0 leaves 4, so 27 is added, giving 0xBB. The dictionary bit is then the header's only
  // obstacle.
  dictionary[1] = static_cast<uint8_t>((dictionary[1] | 0x20) & ~0x1F);
  dictionary[1] =
      static_cast<uint8_t>(dictionary[1] + (31 - (dictionary[0] * 256 + dictionary[1]) % 31) % 31);
  cases.push_back({"preset dictionary", dictionary});
  Bytes check_bits = good;
  check_bits[1] ^= 0x01;
  cases.push_back({"header check bits", check_bits});
  Bytes window = good;
  window[0] = 0x88;  // a 64 KiB window
  window[1] = static_cast<uint8_t>((window[1] & ~0x1F) +
                                   (31 - (0x88 * 256 + (window[1] & ~0x1F)) % 31) % 31);
  cases.push_back({"window too large", window});
  Bytes method = good;
  // The second byte stays as it was, so the check bits no longer fit either.
  method[0] = 0x77;
  cases.push_back({"method 7", method});
  cases.push_back({"one byte", Bytes{0x78}});
  for (const Case& c : cases) {
    std::optional<Bytes> strict = inflate_zlib(c.input);
    const Bytes want = strict ? *strict : inflate_tolerant(c.input);
    EXPECT_EQ(flate_decode(c.input), want) << c.name;
    EXPECT_EQ(flate_decode(c.input, 1000),
              Bytes(want.begin(), want.begin() + std::min<size_t>(1000, want.size())))
        << c.name;
  }
  // The loop compares decoders only with each other; this ties the result to the real text.
  EXPECT_EQ(as_text(flate_decode(bad_sum)), text);
}

}  // namespace
}  // namespace vostrel
