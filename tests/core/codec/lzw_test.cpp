#include "codec/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec_test_support.h"

namespace vostrel {
namespace {

using test::read_fixture;
using test::read_tiff_strip;

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;

// Codes packed most significant bit first, each with its own width.
struct CodeWriter {
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  void put(uint32_t code, int width) {
    acc = acc << width | code;
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  Bytes finish() {
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    bits = 0;
    return out;
  }
};

// The image tiffcp coded (see tests/fixtures/README.md): its random rows take
// the codes through every width and the table through two resets.
TEST(Lzw, DecodesTheStripOfAStandardEncoder) {
  const auto source = read_tiff_strip(read_fixture("codec/lzw-source.tif"));
  const auto strip = read_tiff_strip(read_fixture("codec/lzw-strip.tif"));
  ASSERT_EQ(source.compression, 1u);
  ASSERT_EQ(strip.compression, 5u);
  ASSERT_EQ(source.data.size(), size_t{source.width} * source.height);
  EXPECT_EQ(lzwdecode(strip.data).value(), source.data);
  EXPECT_EQ(lzwdecode_with_earlychange(strip.data, 1).value(), source.data);
  EXPECT_EQ(lzwdecode_with_earlychange(strip.data, 7).value(), source.data);  // any non-zero value
  EXPECT_NE(lzwdecode_with_earlychange(strip.data, 0).value(), source.data);
}

TEST(Lzw, DataCutAfterACodeGivesAPrefix) {
  const Bytes source = read_tiff_strip(read_fixture("codec/lzw-source.tif")).data;
  const Bytes strip = read_tiff_strip(read_fixture("codec/lzw-strip.tif")).data;
  size_t previous = 0;
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{500}, strip.size() / 2, strip.size() - 1}) {
    const Bytes out = lzwdecode(ByteView(strip).first(cut)).value();
    ASSERT_LE(out.size(), source.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), source.begin())) << cut;
    EXPECT_GE(out.size(), previous) << cut;
    previous = out.size();
  }
  EXPECT_GT(previous, source.size() * 9 / 10);
}

// Literal codes only: every code after the first adds an entry, so the code
// widths follow from the count alone. The widths are written out here: with
// EarlyChange 1 the code that makes the table reach 511, 1023 and 2047 entries
// is the last of its width; with 0 one code later. After 4096 entries the
// table is full: codes stay 12 bits wide and add nothing until a clear code.
TEST(Lzw, EarlyChangeMovesEachWidthSwitchByOneCode) {
  struct Case {
    int32_t early_change;
    size_t nine, ten, eleven;  // how many codes of each width follow the clear code
  };
  const Case cases[] = {{1, 254, 512, 1024}, {0, 255, 512, 1024}};
  constexpr size_t kTotal = 3839 + 40;  // the table fills at code 3839
  for (const Case& c : cases) {
    CodeWriter w;
    Bytes expected;
    w.put(kClear, 9);
    for (size_t k = 1; k <= kTotal; ++k) {
      const uint32_t lit = static_cast<uint32_t>((k * 7) % 256);
      const int width = k <= c.nine ? 9 : k <= c.nine + c.ten ? 10 : k <= c.nine + c.ten + c.eleven ? 11 : 12;
      w.put(lit, width);
      expected.push_back(static_cast<uint8_t>(lit));
    }
    // A clear code (still 12 bits) starts again at 9 bits.
    w.put(kClear, 12);
    for (uint32_t lit : {65u, 66u}) {
      w.put(lit, 9);
      expected.push_back(static_cast<uint8_t>(lit));
    }
    w.put(kEnd, 9);
    const Bytes data = w.finish();
    EXPECT_EQ(lzwdecode_with_earlychange(data, c.early_change).value(), expected) << c.early_change;
    EXPECT_NE(lzwdecode_with_earlychange(data, 1 - c.early_change).value(), expected) << c.early_change;
  }
}

TEST(Lzw, SmallVectors) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;  // all 9 bits wide
    Bytes expected;
  };
  const Case cases[] = {
      {"no clear code first", {'A', 'B', kEnd}, {'A', 'B'}},
      {"entries", {kClear, 'A', 'B', 258, 259, kEnd}, {'A', 'B', 'A', 'B', 'B', 'A'}},
      {"the code being defined", {kClear, 'A', 258, 259, kEnd}, {'A', 'A', 'A', 'A', 'A', 'A'}},
      {"end code stops", {'A', kEnd, 'B'}, {'A'}},
      {"invalid code: past the next entry", {kClear, 'A', 'B', 300, 'C'}, {'A', 'B'}},
      {"invalid code: an entry right after a clear", {'A', kClear, 258, 'C'}, {'A'}},
      {"clear drops the entries", {'A', 'B', kClear, 'C', 258, kEnd}, {'A', 'B', 'C', 'C', 'C'}},
      {"data ends without an end code", {'A', 'B'}, {'A', 'B'}},
  };
  for (const Case& c : cases) {
    CodeWriter w;
    for (uint32_t code : c.codes) w.put(code, 9);
    EXPECT_EQ(lzwdecode(w.finish()).value(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vostrel
