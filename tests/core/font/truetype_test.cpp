#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "font/truetype_font.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

using O = std::optional<std::string>;

// Writes small TrueType files: a table directory and a cmap table.
struct FontWriter {
  Bytes out;
  void u16(uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
};

struct Subtable {
  uint16_t platform, encoding;
  Bytes body;  // from the format field on
};

Bytes format4(const std::vector<std::array<uint16_t, 4>>& segs, const std::vector<uint16_t>& glyphs = {}) {
  // segs: start, end, delta, range offset
  FontWriter w;
  w.u16(4);
  w.u16(0);
  w.u16(0);
  w.u16(segs.size() * 2);
  w.u16(0);
  w.u16(0);
  w.u16(0);
  for (auto& s : segs) w.u16(s[1]);
  w.u16(0);
  for (auto& s : segs) w.u16(s[0]);
  for (auto& s : segs) w.u16(s[2]);
  for (auto& s : segs) w.u16(s[3]);
  for (uint16_t g : glyphs) w.u16(g);
  return w.out;
}

Bytes font_with_cmap(const std::vector<Subtable>& subs, uint16_t claimed_tables = 1) {
  FontWriter w;
  w.u32(0x00010000);
  w.u16(claimed_tables);
  w.u16(0);
  w.u16(0);
  w.u16(0);
  const uint32_t cmap_offset = 12 + 16;
  for (char c : std::string("cmap")) w.out.push_back(static_cast<uint8_t>(c));
  w.u32(0);
  w.u32(cmap_offset);
  w.u32(0);
  w.u16(0);
  w.u16(subs.size());
  uint32_t off = 4 + 8 * subs.size();
  for (const auto& s : subs) {
    w.u16(s.platform);
    w.u16(s.encoding);
    w.u32(off);
    off += s.body.size();
  }
  for (const auto& s : subs) w.out.insert(w.out.end(), s.body.begin(), s.body.end());
  return w.out;
}

TrueTypeFontError::Kind error_of(const TrueTypeResult<UnicodeMap>& r) {
  const auto* e = std::get_if<TrueTypeFontError>(&r);
  EXPECT_NE(e, nullptr);
  return e ? e->kind : TrueTypeFontError::Kind::InvalidFormat;
}

UnicodeMap map_of(const TrueTypeResult<UnicodeMap>& r) {
  const auto* m = std::get_if<UnicodeMap>(&r);
  EXPECT_NE(m, nullptr) << (std::holds_alternative<TrueTypeFontError>(r) ? std::get<TrueTypeFontError>(r).message : "");
  return m ? *m : UnicodeMap();
}

using K = TrueTypeFontError::Kind;

TEST(TrueTypeTest, DirectoryEdges) {
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(Bytes(11, 0))), K::IoError);
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(Bytes(12, 0))), K::CMapNotFound);
  // Claims 10 tables, holds one record: the record is used.
  Bytes f = font_with_cmap({{3, 1, format4({{0x41, 0x43, static_cast<uint16_t>(-29), 0}, {0xFFFF, 0xFFFF, 1, 0}})}}, 10);
  EXPECT_EQ(map_of(create_unicode_map_from_ttf(f)).get_unichr(36), O("A"));
}

TEST(TrueTypeTest, Format4DeltaAndGlyphArray) {
  Bytes f = font_with_cmap({{3, 1, format4({{0x41, 0x43, static_cast<uint16_t>(-29), 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
  const UnicodeMap m = map_of(create_unicode_map_from_ttf(f));
  EXPECT_EQ(m.get_unichr(36), O("A"));
  EXPECT_EQ(m.get_unichr(38), O("C"));
  EXPECT_EQ(m.get_unichr(0), O("\xEF\xBF\xBF"));  // U+FFFF reaches glyph 0
  EXPECT_EQ(m.get_unichr(39), std::nullopt);

  // Glyph array: id range offset 2 from the second of two range offsets points
  // just past them; the array holds 7, 0 and 9 for 0x61..0x63, delta 10.
  Bytes g = font_with_cmap({{0, 3, format4({{0x20, 0x20, 0, 0}, {0x61, 0x63, 10, 2}}, {7, 0, 9})}});
  const UnicodeMap gm = map_of(create_unicode_map_from_ttf(g));
  EXPECT_EQ(gm.get_unichr(17), O("a"));
  EXPECT_EQ(gm.get_unichr(19), O("c"));
  EXPECT_EQ(gm.get_unichr(0x20), O(" "));
  EXPECT_EQ(gm.get_unichr(0), O("b"));  // a zero entry is glyph 0 whatever the delta
}

TEST(TrueTypeTest, RecordSelectionAndOrder) {
  // (1, 0) alone is skipped.
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(font_with_cmap({{1, 0, format4({{0x41, 0x41, 1, 0}})}}))),
            K::CMapNotFound);
  // (3, 0) symbol encoding is skipped too; (3, 10) is used.
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(font_with_cmap({{3, 0, format4({{0x41, 0x41, 1, 0}})}}))),
            K::CMapNotFound);
  // Both (0, 3) and (3, 1): for a code in both, the later record's glyph wins.
  Bytes f = font_with_cmap({{0, 3, format4({{0x41, 0x41, 1, 0}})}, {3, 1, format4({{0x41, 0x41, 2, 0}})}});
  const UnicodeMap m = map_of(create_unicode_map_from_ttf(f));
  EXPECT_EQ(m.get_unichr(0x43), O("A"));
  EXPECT_EQ(m.get_unichr(0x42), std::nullopt);
}

TEST(TrueTypeTest, LowestCodeWinsForSharedGlyph) {
  // 0x20 and 0xA0 both reach glyph 3, and 0x41..0x43 all reach glyph 5.
  Bytes f = font_with_cmap({{3, 1, format4({{0x20, 0x20, static_cast<uint16_t>(3 - 0x20), 0},
                                             {0x41, 0x43, 0, 4},
                                             {0xA0, 0xA0, static_cast<uint16_t>(3 - 0xA0), 0}},
                                            {5, 5, 5})}});
  for (int run = 0; run < 3; ++run) {
    const UnicodeMap m = map_of(create_unicode_map_from_ttf(f));
    EXPECT_EQ(m.get_unichr(3), O(" "));
    EXPECT_EQ(m.get_unichr(5), O("A"));
  }
}

TEST(TrueTypeTest, Format0And2) {
  FontWriter f0;
  f0.u16(0);
  f0.u16(262);
  f0.u16(0);
  for (int c = 0; c < 256; ++c) f0.out.push_back(c == 0x41 ? 9 : 0);
  const UnicodeMap m0 = map_of(create_unicode_map_from_ttf(font_with_cmap({{3, 1, f0.out}})));
  EXPECT_EQ(m0.get_unichr(9), O("A"));
  EXPECT_EQ(m0.get_unichr(0), O(std::string(1, '\0')));  // code 0 is the lowest to reach glyph 0
  // Format 2: key for high byte 0x81 selects subheader 1; subheader 0 serves one-byte codes.
  FontWriter f2;
  f2.u16(2);
  f2.u16(0);
  f2.u16(0);
  for (int i = 0; i < 256; ++i) f2.u16(i == 0x81 ? 8 : 0);
  // subheader 0: first 0x41, count 1, delta 0, range offset -> array after both subheaders
  // subheader 1: first 0x40, count 2, delta 100
  f2.u16(0x41);
  f2.u16(1);
  f2.u16(0);
  f2.u16(2 + 8);  // from this field: rest of sub0 (2) + sub1 (8)
  f2.u16(0x40);
  f2.u16(2);
  f2.u16(100);
  f2.u16(2 + 2);  // from this field: past itself, skipping sub0's glyph
  f2.u16(11);     // glyph of 0x41
  f2.u16(1);      // 0x8140 -> 1 + 100
  f2.u16(0);      // 0x8141 -> 0
  const UnicodeMap m2 = map_of(create_unicode_map_from_ttf(font_with_cmap({{3, 1, f2.out}})));
  EXPECT_EQ(m2.get_unichr(11), O("A"));
  EXPECT_EQ(m2.get_unichr(101), O("\xE8\x85\x80"));  // U+8140
  EXPECT_EQ(m2.get_unichr(0), O("\xE8\x85\x81"));  // U+8141: a zero entry is glyph 0
}

TEST(TrueTypeTest, MalformedTablesFailCleanly) {
  // cmap offset past the end of the data.
  FontWriter w;
  w.u32(0x00010000);
  w.u16(1);
  w.u16(0);
  w.u16(0);
  w.u16(0);
  for (char c : std::string("cmap")) w.out.push_back(static_cast<uint8_t>(c));
  w.u32(0);
  w.u32(0xFFFFFFF0u);
  w.u32(100);
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(w.out)), K::IoError);

  // Record count larger than the data.
  Bytes f = font_with_cmap({{3, 1, format4({{0x41, 0x41, 1, 0}})}});
  f[12 + 16 + 2] = 0x7F;
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(f)), K::IoError);

  // Glyph array past the end: no map at all, even after a good subtable.
  Bytes g = font_with_cmap({{0, 3, format4({{0x41, 0x41, 1, 0}})}, {3, 1, format4({{0x61, 0x7A, 0, 2}})}});
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(g)), K::IoError);

  // Subtable offset past the end, and a truncated format 0.
  Bytes h = font_with_cmap({{3, 1, Bytes{0, 0, 1, 6, 0, 0, 1, 2}}});
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(h)), K::IoError);
  Bytes cut = font_with_cmap({{3, 1, format4({{0x41, 0x41, 1, 0}})}});
  cut.resize(cut.size() - 3);
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(cut)), K::IoError);

  // Format 6 and 12 alone are skipped.
  EXPECT_EQ(error_of(create_unicode_map_from_ttf(font_with_cmap({{3, 10, Bytes{0, 12, 0, 0, 0, 0}}}))),
            K::CMapNotFound);
}

TEST(TrueTypeTest, OverlappingSegmentsAreBounded) {
  // Thousands of segments each spanning every code would take billions of
  // steps; the reader gives up with InvalidFormat instead.
  std::vector<std::array<uint16_t, 4>> segs(4000, {0, 0xFFFE, 0, 0});
  auto r = create_unicode_map_from_ttf(font_with_cmap({{3, 1, format4(segs)}}));
  EXPECT_EQ(error_of(r), K::InvalidFormat);
}

TEST(TrueTypeTest, RandomBytesNeverCrash) {
  uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    Bytes f = font_with_cmap({{3, 1, format4({{0x20, 0x7E, 3, 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1103515245 + 12345;
      f[(seed >> 8) % f.size()] = static_cast<uint8_t>(seed >> 24);
    }
    (void)create_unicode_map_from_ttf(f);
  }
}

}  // namespace
}  // namespace vostrel
