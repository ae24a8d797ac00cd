// Hostile inputs: random bytes through every reader of font data must neither
// crash nor read out of bounds (run under a memory checker to see the latter).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "font/cmap.h"
#include "font/pdf_cid_font.h"
#include "font/tounicode_parser.h"
#include "font/truetype_font.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

// With an empty alphabet each byte is the low eight bits of a draw, so all 256 values can occur;
// otherwise bytes are picked from the alphabet. The generator is passed by reference, so
// successive calls continue one sequence instead of repeating it.
Bytes random_bytes(std::mt19937& rng, size_t n, std::string_view alphabet = {}) {
  Bytes out(n);
  for (auto& b : out)
    b = alphabet.empty() ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
  return out;
}

TEST(RobustnessTest, ToUnicodeFromRandomText) {
  // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string_view alphabet = "<>[]0123456789abcdefABCDEF+- \r\n\xC3\xBF";
  // The alphabet has no g, i or n, so random text can never spell a begin keyword. The prefix
  // opens the blocks and the end keywords are appended after the text, which puts the random part
  // inside a block.
  const std::string prefix = "beginbfchar\nbeginbfrange\nbegincidrange\nbegincidchar\n";
  for (int i = 0; i < 300; ++i) {
    Bytes data = random_bytes(rng, 200, alphabet);
    data.insert(data.begin(), prefix.begin(), prefix.end());
    for (const char* end : {"\nendbfchar\n", "\nendbfrange\n", "\nendcidrange\n", "\nendcidchar\n"})
      data.insert(data.end(), end, end + std::strlen(end));
    UnicodeMap m = parse_tounicode_cmap(data);
    for (uint32_t cid = 0; cid < 64; ++cid) (void)m.get_unichr(cid);
  }
  // Keywords, brackets, comments and broken strings mixed on few lines, so
  // that blocks are read by tokens.
  const char* pieces[] = {"beginbfchar", "endbfchar", "beginbfrange", "endbfrange", "begincidchar", "endcidchar",
                          "begincidrange", "endcidrange", "<01>", "<0041>", "<00", "41>", "[", "]", "65", "%x",
                          "\n", " ", "<D83DDE00>", "<0000>", "<FFFF>", "<>", "x"};
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // The space after each piece keeps keywords standing alone as tokens, while "<00" and "41>"
    // leave hex strings open or split.
    for (int k = 0; k < 60; ++k) text += std::string(pieces[rng() % std::size(pieces)]) + " ";
    UnicodeMap m = parse_tounicode_cmap(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    for (uint32_t cid = 0; cid < 64; ++cid) (void)m.get_unichr(cid);
  }
}

TEST(RobustnessTest, CMapDecodingRandomBytes) {
  std::mt19937 rng(11);
  CMap cmap;
  for (int i = 0; i < 50; ++i) {
    // Codes are 1 to 5 bytes long. Range start and end are drawn separately, so they may differ in
    // length or run backwards.
    Bytes code = random_bytes(rng, 1 + rng() % 5);
    cmap.add_code2cid(code, rng());
    Bytes start = random_bytes(rng, 1 + rng() % 5), end = random_bytes(rng, 1 + rng() % 5);
    cmap.add_cid_range(start, end, rng());
  }
  for (int i = 0; i < 300; ++i) {
    Bytes data = random_bytes(rng, rng() % 64);
    auto cids = cmap.decode_all(data);
    // Each CID has to use up at least one input byte, so an empty input must give no CIDs.
    EXPECT_LE(cids.size(), data.size());
  }
}

TEST(RobustnessTest, FontsFromIllTypedDictionaries) {
  // Most values here have the wrong type for their key, such as a name for /W or a number for
  // /Encoding. Results are discarded: the test is that construction and queries return.
  const char* specs[] = {
      "<< /Encoding 5 /W /x /Widths (s) /FirstChar /a /DW [1] /DW2 7 /FontDescriptor [1] /BaseFont 3 >>",
      "<< /Encoding << /BaseEncoding 4 /Differences /x >> /W [1 2 3 4 5 [6 [7]]] /CIDSystemInfo 5 >>",
      "<< /Encoding /Identity-V /DW2 [(a) (b)] /W [null true false] /ToUnicode 5 0 R >>",
      "<< /Encoding [ /Identity-H ] /CIDSystemInfo << /Registry (Adobe) /Ordering 5 >> >>",
  };
  // Long enough to hold a 12-byte table directory header, whose table count then reads as 65535
  // with no real records behind it.
  const Bytes junk_ttf(100, 0xFF);
  for (const char* s : specs) {
    for (bool type0 : {false, true}) {
      PDFCIDFont f = PDFCIDFont::new_with_ttf_and_cid2unicode(test::dict(s), test::bytes("beginbfchar\n<"),
                                                              ByteView(junk_ttf), type0, std::nullopt, nullptr);
      for (uint32_t cid : f.decode(test::bytes("\x00\x41\xFF"))) {
        (void)f.to_unichr(cid);
        (void)f.char_width(cid);
        (void)f.char_disp(cid);
      }
    }
  }
}

}  // namespace
}  // namespace vostrel
