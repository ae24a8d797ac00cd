/*
 * Checks how byte strings are split into codes and turned into cids, by a CMap filled by hand and
 * by the identity decoders, and how predefined CMap names are classified. A CMap holds explicit
 * codes and ranges; decoding tries them at each position and moves on by the matched code or,
 * without a match, by one byte. The tests fix which entry wins when several fit.
 */
#include <gtest/gtest.h>

#include "font/cmap.h"
#include "font/cmap_db.h"
#include "font/identity_cmap.h"
#include "font/identity_cmap_byte.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

using test::bytes;
using V = std::vector<uint32_t>;

Bytes b(std::initializer_list<uint8_t> l) { return Bytes(l); }

TEST(CMapTest, EmptyCMapDecodesNothing) {
  CMap cmap;
  EXPECT_TRUE(cmap.decode_all(bytes("ABC")).empty());
  EXPECT_FALSE(cmap.is_vertical());
  EXPECT_FALSE(cmap.name().has_value());
}

TEST(CMapTest, FullTwoByteRangeActsAsIdentity) {
  CMap cmap;
  cmap.add_cid_range(b({0, 0}), b({0xFF, 0xFF}), 0);
  // Two bytes form one big-endian code: 1 * 256 + 2 = 258 and 3 * 256 + 4 = 772.
  EXPECT_EQ(cmap.decode_all(b({1, 2, 3, 4})), (V{258, 772}));
  EXPECT_EQ(cmap.decode_all(b({0, 0x41, 0x42})), (V{65}));  // odd byte yields nothing
}

TEST(CMapTest, LongerCodeWinsAndExplicitBeatsRange) {
  CMap cmap;
  cmap.add_code2cid(b({0x41}), 5);
  cmap.add_cid_range(b({0x41, 0x00}), b({0x41, 0xFF}), 100);
  // Both entries fit at the first byte, and the two-byte one wins: 0x42 lies 66 past the range
  // start, so the cid is 100 + 66 = 166. A lone 0x41 can only match the short code.
  EXPECT_EQ(cmap.decode_all(b({0x41, 0x42})), (V{166}));
  EXPECT_EQ(cmap.decode_all(b({0x41})), (V{5}));

  // The range still covers this code and was added earlier, yet the explicit entry takes
  // precedence.
  cmap.add_code2cid(b({0x41, 0x42}), 7);
  EXPECT_EQ(cmap.decode_all(b({0x41, 0x42})), (V{7}));
}

TEST(CMapTest, FirstOverlappingRangeWins) {
  CMap cmap;
  cmap.add_cid_range(b({0x10, 0x00}), b({0x10, 0xFF}), 1000);
  cmap.add_cid_range(b({0x10, 0x00}), b({0x20, 0xFF}), 5000);
  // The first code lies in both ranges and takes 1000 + 2. The second lies only in the wider one,
  // 0x1100 - 0x1000 = 256 past its start, which gives 5256.
  EXPECT_EQ(cmap.decode_all(b({0x10, 0x02, 0x11, 0x00})), (V{1002, 5256}));
}

TEST(CMapTest, RangeBoundsAndLength) {
  CMap cmap;
  cmap.add_cid_range(b({0x81, 0x40}), b({0x81, 0x7E}), 633);
  EXPECT_EQ(cmap.lookup_code(b({0x81, 0x41})), 634u);
  // 0x7F is one past the end and 0x3F below one before the start; a lone 0x81 has the wrong length
  // for the range.
  EXPECT_EQ(cmap.lookup_code(b({0x81, 0x7F})), std::nullopt);
  EXPECT_EQ(cmap.lookup_code(b({0x81})), std::nullopt);
  EXPECT_EQ(cmap.lookup_code(b({0x81, 0x3F})), std::nullopt);
  // start after end never matches
  CMap reversed;
  reversed.add_cid_range(b({0x20}), b({0x10}), 1);
  EXPECT_EQ(reversed.lookup_code(b({0x15})), std::nullopt);
  // end may be shorter: compared lexicographically
  CMap short_end;
  short_end.add_cid_range(b({0x10, 0x00}), b({0x10}), 1);
  // The end is a prefix of the start and so sorts before it, which leaves the range empty even for
  // its own start code.
  EXPECT_EQ(short_end.lookup_code(b({0x10, 0x00})), std::nullopt);
}

TEST(CMapTest, UnmatchedBytesAreSkippedOneByOne) {
  CMap cmap;
  cmap.add_code2cid(b({0x81, 0x40}), 1);
  // The leading zero byte is dropped alone, so the decoder is back in step at 0x81; dropping two
  // bytes would lose the code.
  EXPECT_EQ(cmap.decode_all(b({0x00, 0x81, 0x40, 0x00})), (V{1}));
  const Bytes input = b({0x81, 0x40});
  CMapDecoder dec = cmap.decode(input);
  EXPECT_EQ(dec.next(), 1u);
  // An exhausted decoder stays exhausted, so a caller may ask again after the end.
  EXPECT_EQ(dec.next(), std::nullopt);
  EXPECT_EQ(dec.next(), std::nullopt);
}

TEST(CMapTest, ThreeAndFourByteCodes) {
  CMap cmap;
  cmap.add_code2cid(b({1, 2, 3}), 9);
  // The code decoded below lies 0x20 past the start, and 0xFFFFFFF0 + 0x20 keeps only 0x10 in 32
  // bits.
  cmap.add_cid_range(b({0xA0, 0, 0, 0}), b({0xA0, 0, 0xFF, 0xFF}), 0xFFFFFFF0u);
  EXPECT_EQ(cmap.decode_all(b({1, 2, 3, 0xA0, 0, 0, 0x20})), (V{9, 0x10}));  // wraps modulo 2^32
}

TEST(CMapTest, LaterCodeWinsAndMappingsListed) {
  CMap cmap;
  cmap.add_code2cid(b({0x20}), 1);
  // The second entry replaces the first, so this code is listed once below, with cid 2. Ranges are
  // kept out of that list.
  cmap.add_code2cid(b({0x20}), 2);
  cmap.add_code2cid(b({0x12, 0x34}), 3);
  cmap.add_code2cid(b({1, 2, 3}), 4);
  cmap.add_cid_range(b({0}), b({0x10}), 7);
  EXPECT_EQ(cmap.decode_all(b({0x20})), (V{2}));
  auto m = cmap.explicit_mappings();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], std::make_pair(b({0x20}), 2u));
  EXPECT_EQ(m[1], std::make_pair(b({0x12, 0x34}), 3u));
  EXPECT_EQ(m[2], std::make_pair(b({1, 2, 3}), 4u));
  ASSERT_EQ(cmap.range_entries().size(), 1u);
  EXPECT_EQ(std::get<2>(cmap.range_entries()[0]), 7u);
  CMap copy = cmap;
  EXPECT_EQ(copy, cmap);
  EXPECT_EQ(CMap(), CMap());
}

TEST(CMapTest, IdentityDecoders) {
  IdentityCMap id(true);
  EXPECT_TRUE(id.is_vertical());
  EXPECT_EQ(id.decode_all(b({0, 0x41, 0, 0x42})), (V{65, 66}));
  EXPECT_EQ(id.decode_all(b({0, 0x41, 0x42})), (V{65}));
  const Bytes input = b({1, 2, 3});
  // The third byte has no partner, so the decoder ends after one cid.
  auto dec = id.decode(input);
  EXPECT_EQ(dec.next(), 258u);
  EXPECT_EQ(dec.next(), std::nullopt);
  IdentityCMapByte one;
  EXPECT_FALSE(one.is_vertical());
  EXPECT_EQ(one.decode_all(b({0, 0x41, 0xFF})), (V{0, 65, 255}));
}

TEST(CMapDBTest, Predicates) {
  // The listed vertical names end in a capital V; a lower-case v does not count.
  for (const char* v : {"V", "Identity-V", "OneByteIdentityV", "UniGB-UCS2-V"}) EXPECT_TRUE(CMapDB::is_vertical(v)) << v;
  for (const char* h : {"", "Identity-H", "v"}) EXPECT_FALSE(CMapDB::is_vertical(h)) << h;
  for (const char* n : {"Identity-H", "Identity-V", "DLIdent-H", "DLIdent-V"}) EXPECT_TRUE(CMapDB::is_identity_cmap(n));
  EXPECT_FALSE(CMapDB::is_identity_cmap("identity-h"));
  EXPECT_TRUE(CMapDB::is_identity_cmap_byte("OneByteIdentityH"));
  EXPECT_FALSE(CMapDB::is_identity_cmap_byte("Identity-H"));
  for (const char* n : {"H", "V", "EUC-H", "90ms-RKSJ-V", "UniCNS-UTF16-H", "KSCms-UHC-V", "GBK-EUC-H"})
    EXPECT_TRUE(CMapDB::is_cjk_2byte_cmap(n)) << n;
  // A known prefix is not enough: other capitals or a suffix that is neither H nor V are refused.
  for (const char* n : {"Identity-H", "unigb-ucs2-h", "UniGB-UCS2-X", ""}) EXPECT_FALSE(CMapDB::is_cjk_2byte_cmap(n)) << n;
}

}  // namespace
}  // namespace vostrel
