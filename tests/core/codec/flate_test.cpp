#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "codec/flate.h"

namespace vostrel {
namespace {

Bytes compress_text(const std::string& text, int level = 6) {
  uLongf n = compressBound(text.size());
  Bytes out(n);
  compress2(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size(), level);
  out.resize(n);
  return out;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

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
  EXPECT_GT(good, 0u);
}

TEST(Flate, NotCompressedDataDecodesToNothing) {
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

}  // namespace
}  // namespace vostrel
