/*
 * Follows ToUnicode text on its way to a looked-up string: hex tokens are read, blocks are parsed
 * into a UnicodeMap, and get_unichr answers from explicit entries before ranges. In the results,
 * nullopt means that a CID has no mapping, while an empty string is a mapping to no text. Separate
 * tests cover the UTF-16 decoding that turns destination bytes into UTF-8, the range index, and
 * the identity and JIS maps.
 */
#include <gtest/gtest.h>

#include <map>

#include "font/identity_unicode_map.h"
#include "font/tounicode_parser.h"
#include "font/unicode_map.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

using test::bytes;
using O = std::optional<std::string>;

// Wrapping the list in a call keeps its commas inside parentheses; a bare braced list would be
// split into several macro arguments by EXPECT_EQ.
Bytes b(std::initializer_list<uint8_t> l) { return Bytes(l); }

UnicodeMap parse(std::string_view text) { return parse_tounicode_cmap(bytes(text)); }

TEST(Utf16Test, DecodesPairsAndDropsLoneSurrogates) {
  // Surrogate pairs combine: D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = U+1D400. A lone
  // surrogate or an odd last byte is dropped without a replacement character, and a normal unit
  // after a lone high surrogate is still kept, as with "C".
  struct Case {
    Bytes in;
    std::string out;
  } cases[] = {
      {{}, ""},
      {{0x00}, ""},
      {{0x00, 0x41, 0x00}, "A"},
      {{0xD8, 0x35, 0xDC, 0x00}, "\xF0\x9D\x90\x80"},  // U+1D400
      {{0xD8, 0x35}, ""},
      {{0x00, 0x41, 0xD8, 0x35}, "A"},
      {{0xDC, 0x00, 0x00, 0x42}, "B"},
      {{0xD8, 0x35, 0x00, 0x43}, "C"},
      {{0x30, 0x42}, "\xE3\x81\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf16be_string(c.in), c.out);
}

TEST(UnicodeMapTest, EntriesRangesAndNoBreakSpaceRule) {
  UnicodeMap m;
  EXPECT_TRUE(m.is_empty());
  m.add_cid2unichr(1, " ");
  // A no-break space added as text doesn't displace an existing plain space. Other text does
  // replace, even when it is empty, as CID 2 shows.
  m.add_cid2unichr(1, "\xC2\xA0");
  EXPECT_EQ(m.get_unichr(1), O(" "));
  m.add_cid2unichr_bytes(1, b({0x00, 0xA0}));  // the byte form always replaces
  EXPECT_EQ(m.get_unichr(1), O("\xC2\xA0"));
  m.add_cid2unichr(2, "x");
  m.add_cid2unichr(2, "");
  EXPECT_EQ(m.get_unichr(2), O(""));

  m.add_bf_range(10, 12, b({0x00, 0x41}));
  // Overlaps the first range at 11 and 12. CID 12 would be "b" from this range, but the earlier
  // one gives 0x41 + 2, "C"; CID 13 is covered by this one alone and gives 0x61 + 2, "c".
  m.add_bf_range(11, 20, b({0x00, 0x61}));
  EXPECT_EQ(m.get_unichr(12), O("C"));  // first range wins
  EXPECT_EQ(m.get_unichr(13), O("c"));
  EXPECT_EQ(m.get_unichr(21), std::nullopt);
  m.add_cid2unichr(11, "!");
  EXPECT_EQ(m.get_unichr(11), O("!"));  // explicit entry wins
  EXPECT_FALSE(m.is_empty());
}

TEST(UnicodeMapTest, RangeArithmetic) {
  UnicodeMap m;
  // The offset of a CID from its range start is added to the last four bytes, or fewer if the text
  // is shorter, as a big-endian number. CID 2 turns DC00 into DC01, hence U+1D401, and CID 101
  // carries 00FF into 0100. FFFF + 1 wraps to 0000 in its two bytes, so CID 401 is a NUL
  // character.
  m.add_bf_range(1, 3, b({0xD8, 0x35, 0xDC, 0x00}));
  m.add_bf_range(100, 101, b({0x00, 0xFF}));
  m.add_bf_range(200, 201, b({0x00, 0x41, 0x00, 0x42, 0x00, 0x61}));  // only the last 4 bytes count up
  m.add_bf_range(300, 302, b({0x41}));                                 // one byte: empty text
  m.add_bf_range(400, 401, b({0xFF, 0xFF}));                           // carry out is lost
  m.add_bf_range(510, 505, b({0x00, 0x41}));                           // covers nothing
  EXPECT_EQ(m.get_unichr(2), O("\xF0\x9D\x90\x81"));
  EXPECT_EQ(m.get_unichr(101), O("\xC4\x80"));
  EXPECT_EQ(m.get_unichr(201), O("ABb"));
  EXPECT_EQ(m.get_unichr(301), O(""));
  EXPECT_EQ(m.get_unichr(401), O(std::string(1, '\0')));
  EXPECT_EQ(m.get_unichr(507), std::nullopt);
}

// The binary-search index answers exactly as the ordered scan does.
TEST(UnicodeMapTest, RangeIndexMatchesOrderedScan) {
  // Without overlap each range covers three CIDs and leaves a gap of two. With overlap every
  // seventh range covers 13: for i = 7 it is 965 to 977, across 970-972 and 975-977, which were
  // added earlier and must win. CID 973 then falls to the long range, so the index has to honour
  // insertion order, not just the nearest start.
  auto fill = [](UnicodeMap& m, bool overlap) {
    for (uint32_t i = 0; i < 200; ++i) {
      const uint32_t start = 1000 - 5 * i;  // added in descending order
      m.add_bf_range(start, start + (overlap && i % 7 == 0 ? 12 : 2), b({0x00, static_cast<uint8_t>(0x20 + i % 90)}));
    }
    // A reversed range covers nothing, and it must not upset the sorted index either.
    m.add_bf_range(5000, 4000, b({0x00, 0x41}));
  };
  for (bool overlap : {false, true}) {
    UnicodeMap scanned, indexed;
    fill(scanned, overlap);
    fill(indexed, overlap);
    // The index is built for one map alone; the other keeps answering by the scan and serves as
    // the reference.
    indexed.build_range_index();
    for (uint32_t cid = 0; cid < 5100; ++cid) ASSERT_EQ(indexed.get_unichr(cid), scanned.get_unichr(cid)) << cid;
    // This range comes last, so it loses to the earlier ones and fills just the gaps between them.
    // An index that was still in use from before would answer nullopt there.
    indexed.add_bf_range(0, 10000, b({0x00, 0x30}));  // invalidates the index
    scanned.add_bf_range(0, 10000, b({0x00, 0x30}));
    for (uint32_t cid = 0; cid < 5100; cid += 7) ASSERT_EQ(indexed.get_unichr(cid), scanned.get_unichr(cid)) << cid;
  }
}

TEST(UnicodeMapTest, IdentityMap) {
  IdentityUnicodeMap id;
  EXPECT_EQ(id.get_unichr(65), O("A"));
  EXPECT_EQ(id.get_unichr(0), O(std::string(1, '\0')));
  // Surrogate code points and values above 0x10FFFF are not characters, so they have no mapping.
  EXPECT_EQ(id.get_unichr(0xD800), std::nullopt);
  EXPECT_EQ(id.get_unichr(0x110000), std::nullopt);
  EXPECT_EQ(id.get_unichr(0x1F600), O("\xF0\x9F\x98\x80"));
}

TEST(UnicodeMapTest, JisMap) {
  UnicodeMap jis = create_jis_unicode_map();
  // The map is made of explicit entries with no ranges. The two nullopt checks below probe codes
  // the table leaves out; 0x2474 lies just past the last hiragana, 0x2473.
  EXPECT_EQ(jis.cid2unichr().size(), 176u);
  EXPECT_TRUE(jis.ranges().empty());
  EXPECT_EQ(jis.get_unichr(0x2422), O("\xE3\x81\x82"));  // U+3042
  EXPECT_EQ(jis.get_unichr(0x2576), O("\xE3\x83\xB6"));  // U+30F6
  EXPECT_EQ(jis.get_unichr(0x3026), O("\xE6\x84\x9B"));  // U+611B
  EXPECT_EQ(jis.get_unichr(0x2474), std::nullopt);
  EXPECT_EQ(jis.get_unichr(0x3028), std::nullopt);
}

TEST(HexTokenTest, Readers) {
  // A token runs from a "<" to the first ">" after it, so "<<3>>" yields "<<3>" and the unclosed
  // "<9" yields nothing.
  auto t = extract_hex_sequences("<20> <0020> x <00 41><<3>> <9");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], "<20>");
  EXPECT_EQ(t[2], "<00 41>");
  EXPECT_EQ(t[3], "<<3>");
  // Here a token is read as one number, so an odd digit count, leading zeros and a plus sign are
  // accepted. The limit is on the value, not the length: 100000000 needs 33 bits and fails, while
  // eighteen digits that come to FFFFFFFF pass.
  struct {
    const char* tok;
    std::optional<uint32_t> v;
  } values[] = {{"<41>", 0x41}, {"<041>", 0x41}, {"<+ff>", 0xFF}, {"<<0001>>", 1}, {"<>", std::nullopt},
                {"<00 41>", std::nullopt}, {"<-1>", std::nullopt}, {"<100000000>", std::nullopt},
                {"<0000000000FFFFFFFF>", 0xFFFFFFFFu}};
  for (const auto& c : values) EXPECT_EQ(parse_hex_value(c.tok), c.v) << c.tok;
  // Read as bytes, digits are taken in pairs, so an odd count fails and "+1" is one pair with the
  // value 1. An empty token is an empty string here, whereas parse_hex_value gives no value for
  // it.
  EXPECT_EQ(parse_hex_bytes("<0041>"), b({0x00, 0x41}));
  EXPECT_EQ(parse_hex_bytes("<>"), Bytes{});
  EXPECT_EQ(parse_hex_bytes("<041>"), std::nullopt);
  EXPECT_EQ(parse_hex_bytes("<00 41>"), std::nullopt);
  EXPECT_EQ(parse_hex_bytes("<+1>"), b({0x01}));
}

TEST(ToUnicodeTest, BfcharBlocks) {
  // Lone surrogates in a destination are dropped, leaving empty text or the part before them, but
  // a destination with a space inside voids its entry. In the last case the end keyword follows
  // entries on the same line and doesn't close a block read by lines, so the entry for 3 is still
  // taken.
  struct Case {
    const char* text;
    uint32_t cid;
    O expect;
  } cases[] = {
      {"1 beginbfchar\n<20> <0020>\nendbfchar\n", 32, " "},
      {"1 beginbfchar <20> <0020> endbfchar", 32, " "},  // all on one line
      {"2 beginbfchar\r\n<01> <0041> <02> <0042>\r\nendbfchar", 2, "B"},
      {"beginbfchar\n<01> <D835DC00>\nendbfchar", 1, "\xF0\x9D\x90\x80"},
      {"beginbfchar\n<01> <D835>\nendbfchar", 1, ""},
      {"beginbfchar\n<01> <0041D835>\nendbfchar", 1, "A"},
      {"beginbfchar\n<0041> <00 41>\nendbfchar", 0x41, std::nullopt},
      {"beginbfchar\n<01> <0041>\n", 1, "A"},  // unclosed bfchar keeps its entries
      {"beginbfchar\n<01> <0041>\n<02> <0042> endbfchar\n<03> <0043>\n", 3, "C"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).get_unichr(c.cid), c.expect) << c.text;
}

// Everything a map holds, for comparing two maps.
std::string dump(const UnicodeMap& m) {
  // Copying into an ordered map sorts the entries by CID, so equal maps print alike whatever order
  // their entries come in. Ranges are printed in stored order, because that order decides which
  // one wins.
  std::map<uint32_t, std::string> entries(m.cid2unichr().begin(), m.cid2unichr().end());
  std::string out;
  for (const auto& [cid, text] : entries) out += std::to_string(cid) + "=" + text + " ";
  for (const BfRange& r : m.ranges())
    out += "[" + std::to_string(r.cid_start) + "-" + std::to_string(r.cid_end) + ":" +
           std::string(r.unicode_bytes.begin(), r.unicode_bytes.end()) + "] ";
  return out;
}

// A block whose entries share a line with its begin keyword is read by tokens
// up to its end keyword, across line ends, and gives what the same block
// written one entry a line gives.
TEST(ToUnicodeTest, BlocksOnTheLineOfTheirBeginKeyword) {
  // The second text is the reference for the first. Where it is empty, the first must add nothing.
  struct Case {
    const char* one_line;
    const char* by_lines;
  } cases[] = {
      {"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 "
       "begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0003> <0020> <0011> <0041> endbfchar "
       "2 beginbfrange <0020> <0022> <0061> <0030> <0032> [<0078> <D83DDE00>] endbfrange 1 begincidchar <0040> 66 "
       "endcidchar 1 begincidrange <0050> <0052> 67 endcidrange endcmap CMapName currentdict /CMap "
       "defineresource pop end end",
       "begincmap\n2 beginbfchar\n<0003> <0020>\n<0011> <0041>\nendbfchar\n2 beginbfrange\n<0020> <0022> <0061>\n"
       "<0030> <0032> [<0078> <D83DDE00>]\nendbfrange\n1 begincidchar\n<0040> 66\nendcidchar\n1 begincidrange\n"
       "<0050> <0052> 67\nendcidrange\nendcmap"},
      // Entries running on over line ends, and a comment after the keyword.
      {"2 beginbfchar <01>\n<0041> <02> <0042>\nendbfchar", "2 beginbfchar\n<01> <0041>\n<02> <0042>\nendbfchar"},
      {"2 beginbfchar % two codes\n<01> <0041>\n<02> <0042>\nendbfchar",
       "2 beginbfchar\n<01> <0041>\n<02> <0042>\nendbfchar"},
      {"1 beginbfrange <01>\r\n<03> [<0041>\r\n<0042> <0043>] endbfrange",
       "1 beginbfrange\n<01> <03> [<0041> <0042> <0043>]\nendbfrange"},
      {"1 begincidrange <10> <12>\n65 endcidrange", "1 begincidrange\n<10> <12> 65\nendcidrange"},
      // An array still open at the end keyword counts, as it does on a line.
      {"1 beginbfrange <01> <02> [<0041> <0042> endbfrange", "beginbfrange\n<01> <02> [<0041> <0042>\nendbfrange"},
      // After its end keyword, the rest of the line is read as a line: here
      // it opens a block read by lines.
      {"1 beginbfchar <01> <0041> endbfchar 1 beginbfchar\n<02> <0042>\nendbfchar",
       "beginbfchar\n<01> <0041>\nendbfchar\nbeginbfchar\n<02> <0042>\nendbfchar"},
      // Unclosed: the entries of a bfchar block are kept, a bfrange block adds nothing.
      {"1 beginbfchar <01> <0041> <02>", "beginbfchar\n<01> <0041>\n"},
      {"1 beginbfrange <01> <02> <0041>", ""},
      // The keyword must stand alone, and a hex string never spans a line end.
      {"1 xbeginbfchar <01> <0041> endbfchar", ""},
      {"1 beginbfchar <01> <00\n41> <02> <0042> endbfchar", "beginbfchar\n<02> <0042>\nendbfchar"},
  };
  for (const auto& c : cases) {
    const UnicodeMap one = parse(c.one_line);
    EXPECT_EQ(dump(one), dump(parse(c.by_lines))) << c.one_line;
  }
  // Comparing dumps would also pass if both forms parsed to nothing, so two values are checked
  // outright: 0x31 is the second array element, U+1F600, and 0x21 is 0x61 + 1, "b".
  EXPECT_EQ(parse(cases[0].one_line).get_unichr(0x31), O("\xF0\x9F\x98\x80"));
  EXPECT_EQ(parse(cases[0].one_line).get_unichr(0x21), O("b"));
}

TEST(ToUnicodeTest, BfrangeBlocks) {
  // The first array has four texts for three CIDs, so the surplus one is dropped and CID 3 stays
  // unmapped. The second line runs backwards and covers nothing.
  UnicodeMap m = parse(
      "2 beginbfrange\n"
      "<0000> <0002> [<0041> <0042> <0043> <0044>]\n"
      "<0010> <0005> <0041>\n"
      "<0020> <0030> <0061>\n"
      "<0040> <0041> [<0058>\n"
      "<0059>]\n"
      "endbfrange\n"
      "beginbfchar\n<0021> <007A>\nendbfchar\n");
  EXPECT_EQ(m.get_unichr(0), O("A"));
  EXPECT_EQ(m.get_unichr(2), O("C"));
  EXPECT_EQ(m.get_unichr(3), std::nullopt);
  EXPECT_EQ(m.get_unichr(7), std::nullopt);
  EXPECT_EQ(m.get_unichr(0x22), O("c"));
  EXPECT_EQ(m.get_unichr(0x21), O("z"));  // explicit beats range, wherever it stands
  EXPECT_EQ(m.get_unichr(0x40), O("X"));
  EXPECT_EQ(m.get_unichr(0x41), std::nullopt);  // continuation line is lost
  // These are the two lines with a single destination, the reversed one included; array elements
  // are stored as explicit entries instead.
  EXPECT_EQ(m.ranges().size(), 2u);
  EXPECT_TRUE(parse("beginbfrange\n<01> <02> <0041>\n").is_empty());  // never closed
}

TEST(ToUnicodeTest, CidcharAndCidrange) {
  // The number after the code is a decimal code point: 160 is U+00A0.
  EXPECT_EQ(parse("begincidchar\n<0041> 160\nendcidchar").get_unichr(0x41), O("\xC2\xA0"));
  // The space from the bfchar block stays, because the no-break space from the cidchar block
  // follows the same rule as one added as text.
  EXPECT_EQ(parse("beginbfchar\n<0041> <0020>\nendbfchar\nbegincidchar\n<0041> 160\nendcidchar")
                .get_unichr(0x41),
            O(" "));
  // Code points count up with the CID, so 0x12 gives 65 + 2 = 67, "C". The last line starts at
  // 55295, U+D7FF, and its second step would reach the surrogates.
  UnicodeMap r = parse("begincidrange\n<0010> <0012> 65\n<0020> <0010> 65\n<0030> <0031> 55295\nendcidrange");
  EXPECT_EQ(r.get_unichr(16), O("A"));
  EXPECT_EQ(r.get_unichr(18), O("C"));
  EXPECT_EQ(r.get_unichr(0x20), std::nullopt);
  EXPECT_EQ(r.get_unichr(0x30), O("\xED\x9F\xBF"));  // U+D7FF
  EXPECT_EQ(r.get_unichr(0x31), std::nullopt);        // U+D800 is skipped
  // A destination with a 0x prefix is not a decimal number, so the line adds nothing.
  EXPECT_TRUE(parse("begincidchar\n<0041> 0x41\nendcidchar").is_empty());
}

TEST(ToUnicodeTest, HugeCidrangeIsBounded) {
  // Taken literally, this line asks for 2^32 entries, so the parser has to bound its work and
  // memory. Each CID in reach maps to CID + 32, which makes 0xFFFF give 0x1001F.
  UnicodeMap m = parse("begincidrange\n<00000000> <FFFFFFFF> 32\nendcidrange");
  EXPECT_EQ(m.get_unichr(0), O(" "));
  EXPECT_EQ(m.get_unichr(1), O("!"));
  EXPECT_LE(m.cid2unichr().size(), kMaxCidRangeEntries);
  // Codes stop at 0xFFFF; a line starting past it adds nothing.
  EXPECT_EQ(m.get_unichr(0xFFFF), O("\xF0\x90\x80\x9F"));  // U+1001F
  EXPECT_EQ(m.get_unichr(0x10000), std::nullopt);
  EXPECT_TRUE(parse("begincidrange\n<00010000> <00010005> 32\nendcidrange").is_empty());
}

TEST(ToUnicodeTest, InvalidUtf8AndBinaryJunk) {
  // The stray bytes before the keyword must not hide it. 0xC3 begins a two-byte UTF-8 sequence,
  // and a decoder that swallowed the newline as its second byte would run the two entry lines
  // together.
  std::string text = "\xFF\xFE beginbfchar\n<41> <0041>\xC3\n<42> <0042>\nendbfchar";
  UnicodeMap m = parse(text);
  EXPECT_EQ(m.get_unichr(0x41), O("A"));
  EXPECT_EQ(m.get_unichr(0x42), O("B"));
  EXPECT_TRUE(parse("").is_empty());
  // A long run of openings with no closing bracket holds no complete token and must end in an
  // empty map.
  EXPECT_TRUE(parse(std::string(1000, '<')).is_empty());
}

}  // namespace
}  // namespace vostrel
