// Filter chains: each step decodes the previous one's output, predictors
// follow their Flate or LZW step, and one budget bounds what all steps
// produce together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/filter_chain.h"
#include "support/stream_encoders.h"
#include "support/zlib_compress.h"

namespace vostrel {
namespace {

using Kind = FilterStep::Kind;

ByteView view(const std::string& s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

FilterStep step(Kind kind) {
  FilterStep s;
  s.kind = kind;
  return s;
}

const std::string kText = "BT /F1 12 Tf 72 700 Td (filter chains keep their words) Tj ET\n";

TEST(FilterChain, StepsRunInOrder) {
  FilterStep lzw0 = step(Kind::LZW);
  lzw0.early_change = 0;
  struct Case {
    const char* name;
    std::string encoded;
    std::vector<FilterStep> steps;
  } cases[] = {
      {"ascii85 then flate", test::ascii85_encode(test::zlib_compress(kText)), {step(Kind::ASCII85), step(Kind::Flate)}},
      {"flate then ascii85", test::zlib_compress(test::ascii85_encode(kText)), {step(Kind::Flate), step(Kind::ASCII85)}},
      {"asciihex then lzw", test::asciihex_encode(test::lzw_encode(kText)), {step(Kind::ASCIIHex), step(Kind::LZW)}},
      {"lzw without early change", test::lzw_encode(kText, 0), {lzw0}},
      {"runlength", test::runlength_encode(kText + std::string(300, ' ')), {step(Kind::RunLength)}},
  };
  for (const auto& c : cases) {
    const DecodedBytes out = decode_filter_chain(view(c.encoded), c.steps, 1 << 20);
    const std::string want = c.steps[0].kind == Kind::RunLength ? kText + std::string(300, ' ') : kText;
    EXPECT_EQ(text_of(out.data), want) << c.name;
    EXPECT_FALSE(out.stopped_at_limit) << c.name;
  }
  // No steps: the data as given.
  EXPECT_EQ(text_of(decode_filter_chain(view(kText), {}, 0).data), kText);
}

TEST(FilterChain, PredictorFollowsItsStep) {
  // Two rows of five bytes under the PNG Up filter.
  const std::string rows("\x02\x01\x01\x01\x01\x01\x02\x01\x01\x01\x01\x01", 12);
  const std::string decoded("\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 10);
  for (Kind kind : {Kind::Flate, Kind::LZW}) {
    FilterStep s = step(kind);
    s.predictor = FilterStep::PngPredictor{5, 1, 8};
    const std::string packed = kind == Kind::Flate ? test::zlib_compress(rows) : test::lzw_encode(rows);
    const std::vector<FilterStep> chain{step(Kind::ASCIIHex), s};
    EXPECT_EQ(text_of(decode_filter_chain(view(test::asciihex_encode(packed)), chain, 1 << 20).data), decoded);
  }
}

TEST(FilterChain, OneBudgetCoversEveryStep) {
  // Hex of hex: the first step gives 201 bytes (200 digits and the inner
  // end mark), the second 100; a budget of 251 leaves the second step 50.
  const std::string text(100, 'q');
  const std::string twice = test::asciihex_encode(test::asciihex_encode(text));
  const std::vector<FilterStep> chain{step(Kind::ASCIIHex), step(Kind::ASCIIHex)};
  DecodedBytes out = decode_filter_chain(view(twice), chain, 301);
  EXPECT_EQ(text_of(out.data), text);
  EXPECT_FALSE(out.stopped_at_limit);
  out = decode_filter_chain(view(twice), chain, 251);
  EXPECT_EQ(text_of(out.data), text.substr(0, 50));
  EXPECT_TRUE(out.stopped_at_limit);
  // A first step cut at the budget ends the chain with its partial output.
  out = decode_filter_chain(view(twice), chain, 120);
  EXPECT_EQ(out.data.size(), 120u);
  EXPECT_TRUE(out.stopped_at_limit);
  // Flate reports its cut the same way.
  out = decode_filter_chain(view(test::zlib_compress(text)), std::vector<FilterStep>{step(Kind::Flate)}, 10);
  EXPECT_EQ(text_of(out.data), text.substr(0, 10));
  EXPECT_TRUE(out.stopped_at_limit);
}

// 81 81 repeats the byte 81 128 times, which read again as RunLength data is
// 64 such pairs: each step grows the data 64 times. Ten thousand steps end at
// the budget after a few of them, the steps before having used their share.
TEST(FilterChain, SelfExpandingChainStopsAtTheBudget) {
  const std::vector<FilterStep> chain(10000, step(Kind::RunLength));
  const DecodedBytes out = decode_filter_chain(view("\x81\x81"), chain, 1 << 22);
  EXPECT_TRUE(out.stopped_at_limit);
  EXPECT_EQ(out.data.size(), (size_t{1} << 22) - 128 - 8192 - 524288);
  // A chain that empties its data ends there.
  const std::vector<FilterStep> hex(10000, step(Kind::ASCIIHex));
  EXPECT_TRUE(decode_filter_chain(view("4142434445"), hex, 1 << 20).data.empty());
}

TEST(FilterChain, FilterNames) {
  for (const char* n : {"FlateDecode", "Fl"}) EXPECT_EQ(filter_kind_from_name(n), Kind::Flate) << n;
  for (const char* n : {"LZWDecode", "LZW"}) EXPECT_EQ(filter_kind_from_name(n), Kind::LZW) << n;
  for (const char* n : {"ASCII85Decode", "A85"}) EXPECT_EQ(filter_kind_from_name(n), Kind::ASCII85) << n;
  for (const char* n : {"ASCIIHexDecode", "AHx"}) EXPECT_EQ(filter_kind_from_name(n), Kind::ASCIIHex) << n;
  for (const char* n : {"RunLengthDecode", "RL"}) EXPECT_EQ(filter_kind_from_name(n), Kind::RunLength) << n;
  for (const char* n : {"DCTDecode", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode", "Crypt", "flatedecode", ""})
    EXPECT_EQ(filter_kind_from_name(n), std::nullopt) << n;
}

}  // namespace
}  // namespace vostrel
