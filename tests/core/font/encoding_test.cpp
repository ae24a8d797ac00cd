/*
 * Checks the steps that lead from a character code in a simple font to its text. Glyph names are
 * turned into UTF-8 by name2unicode, the Latin table supplies the base encodings as ByteCodeMap
 * values, and Differences entries then replace single codes. Encoding objects tie these together,
 * with an optional resolver for references. The last test covers the replacement of invalid UTF-8.
 */
#include <gtest/gtest.h>

#include <thread>

#include "font/builtin_data.h"
#include "font/encoding_db.h"
#include "font/glyph_list.h"
#include "font/unicode_text.h"
#include "utils/text_helpers.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

using test::obj;

// Null means that the encoding leaves the code undefined, which differs from a code with empty
// text.
const std::string* at(const ByteCodeMap& m, uint8_t code) { return m.get(code); }
// A missing entry becomes a visible marker, so a failed comparison prints it and no null pointer
// is followed.
std::string text_at(const ByteCodeMap& m, uint8_t code) {
  const std::string* s = m.get(code);
  return s ? *s : "<none>";
}

TEST(GlyphListTest, TableSizeAndEntries) {
  const auto& t = glyphname2unicode();
  EXPECT_EQ(t.size(), 4200u);
  EXPECT_EQ(t.at("A"), U'A');
  EXPECT_EQ(t.at("ff"), U'\uFB00');
  EXPECT_EQ(t.at("Euro"), U'\u20AC');
  // The lookup test below relies on this absence: the same name must come back there as an unknown
  // glyph.
  EXPECT_EQ(t.count("dalethatafpatah"), 0u);
}

TEST(GlyphListTest, EveryListedNameMapsThroughTheLookupAsInTheTable) {
  // The lookup reads names inside the embedded list's chunks: every entry,
  // first chunk to last, comes back as the table has it.
  size_t checked = 0;
  for (const auto& [name, code] : glyphname2unicode()) {
    // Suffixes and ligature parts are read by their own rules.
    if (name.find_first_of("._") != std::string::npos) continue;
    std::string expected;
    // The table holds code points while the lookup returns UTF-8, so the expected value is encoded
    // first.
    font_text::append_utf8(expected, static_cast<uint32_t>(code));
    auto r = name2unicode(name);
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(*r, expected) << name;
    ++checked;
  }
  // Without this count, the loop would also pass on an empty table or if the filter skipped nearly
  // everything.
  EXPECT_GT(checked, 4000u);
}

TEST(GlyphListTest, Name2Unicode) {
  struct Case {
    const char* name;
    const char* text;
  } ok[] = {
      {"uni20AC", "\xE2\x82\xAC"}, {"uni00410042", "AB"},        {"UNI0041", "A"},
      {"Uni0041", "A"},            {"u1F600", "\xF0\x9F\x98\x80"}, {"U0041", "A"},
      {"f_f_i", "ffi"},            {"f_f_i.liga", "ffi"},         {"a.sc", "a"},
      {"A", "A"},                  {"a", "a"},                    {"ff", "\xEF\xAC\x80"},
      {"uni0041_B", "AB"},         {"u0041", "A"},                {"uni004a", "J"},
  };
  for (const auto& c : ok) {
    auto r = name2unicode(c.name);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.text) << c.name;
  }
  // The error names the part that failed, not the whole name: a_g123_b reports g123, and .notdef
  // reports an empty name because the cut at the dot leaves nothing. Surrogates fail in two ways:
  // uD800 is an invalid code point, while uniD835DC00 is an unknown glyph, since the two halves
  // are not joined into a pair.
  struct Bad {
    const char* name;
    PdfError expect;
  } bad[] = {
      {".notdef", PdfError::unknown_glyph("")},
      {"notdef", PdfError::unknown_glyph("notdef")},
      {"a__b", PdfError::unknown_glyph("")},
      {"_a", PdfError::unknown_glyph("")},
      {"uniD835DC00", PdfError::unknown_glyph("uniD835DC00")},
      {"uni004", PdfError::unknown_glyph("uni004")},
      {"u110000", PdfError::invalid_unicode(0x110000)},
      {"uD800", PdfError::invalid_unicode(0xD800)},
      {"dalethatafpatah", PdfError::unknown_glyph("dalethatafpatah")},
      {"g123", PdfError::unknown_glyph("g123")},
      {"a_g123_b", PdfError::unknown_glyph("g123")},
      {"un\xC4\xB1" "0041", PdfError::unknown_glyph("un\xC4\xB1" "0041")},  // dotless i is no "i"
      {"uni0041X", PdfError::unknown_glyph("uni0041X")},
  };
  for (const auto& c : bad) {
    auto r = name2unicode(c.name);
    ASSERT_FALSE(r.ok()) << c.name;
    // The errors are compared as values, so the reported name or code point counts as well as the
    // kind.
    EXPECT_EQ(r.error(), c.expect) << c.name << " gave " << r.error();
  }
}

TEST(GlyphListTest, ConcurrentFirstUse) {
  std::vector<std::thread> threads;
  std::vector<size_t> sizes(8);
  // The vector has its full size beforehand and each thread writes only its own slot, so no lock
  // is needed. The index is captured by value because the loop changes it while threads run.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { sizes[i] = glyphname2unicode().size(); });
  for (auto& t : threads) t.join();
  for (size_t s : sizes) EXPECT_EQ(s, 4200u);
}

TEST(LatinTableTest, ColumnSizes) {
  EXPECT_EQ(builtin::kLatinRowCount, 230u);
  EXPECT_EQ(EncodingDB::get_encoding("StandardEncoding").size(), 149u);
  EXPECT_EQ(EncodingDB::get_encoding("MacRomanEncoding").size(), 208u);
  EXPECT_EQ(EncodingDB::get_encoding("WinAnsiEncoding").size(), 217u);
  EXPECT_EQ(EncodingDB::get_encoding("PDFDocEncoding").size(), 229u);
}

TEST(LatinTableTest, PdfDocEncodingAgreesWithLatin1AndTheStandardSpecials) {
  ByteCodeMap pdf = EncodingDB::get_encoding("PDFDocEncoding");
  for (int c = 0x20; c <= 0xFF; ++c) {
    // These codes are where PDFDocEncoding leaves Latin-1 or defines nothing; some of them are
    // checked by hand after the loop.
    if (c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD) continue;
    std::string expect;
    // Below 0x80 the UTF-8 text is the code itself; above, it takes two bytes, such as 0xE9 giving
    // 0xC3 0xA9.
    if (c < 0x80) expect = std::string(1, static_cast<char>(c));
    else expect = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    EXPECT_EQ(text_at(pdf, static_cast<uint8_t>(c)), expect) << c;
  }
  EXPECT_EQ(text_at(pdf, 0x18), "\xCB\x98");      // breve
  EXPECT_EQ(text_at(pdf, 0x8A), "\xE2\x88\x92");  // minus
  EXPECT_EQ(text_at(pdf, 0xA0), "\xE2\x82\xAC");  // Euro
  EXPECT_EQ(at(pdf, 0xAD), nullptr);
  EXPECT_EQ(at(pdf, 0x9F), nullptr);
}

// The text helpers carry their own PDFDocEncoding table; both must agree on
// every code the Latin table defines.
TEST(LatinTableTest, PdfDocEncodingAgreesWithTextHelpers) {
  ByteCodeMap pdf = EncodingDB::get_encoding("PDFDocEncoding");
  for (int c = 0; c < 256; ++c) {
    const std::string* text = pdf.get(static_cast<uint8_t>(c));
    if (!text) continue;
    std::string expect;
    // The helper returns a code point and the map holds UTF-8, so one side has to be converted
    // before comparing.
    font_text::append_utf8(expect, pdfdoc_to_unicode(static_cast<uint8_t>(c)));
    EXPECT_EQ(*text, expect) << "code " << c;
  }
}

TEST(EncodingDBTest, BaseEncodings) {
  ByteCodeMap win = EncodingDB::get_encoding("WinAnsiEncoding");
  EXPECT_EQ(text_at(win, 0x80), "\xE2\x82\xAC");
  EXPECT_EQ(text_at(win, 0xA0), "\xC2\xA0");
  // The soft hyphen position has no text here, although Latin-1 defines it.
  EXPECT_EQ(at(win, 0xAD), nullptr);
  EXPECT_EQ(text_at(win, 0x27), "'");
  ByteCodeMap mac = EncodingDB::get_encoding("MacRomanEncoding");
  EXPECT_EQ(text_at(mac, 0xCA), "\xC2\xA0");
  EXPECT_EQ(text_at(mac, 0xDB), "\xC2\xA4");  // currency, not the euro sign
  EXPECT_EQ(at(mac, 0xAD), nullptr);
  ByteCodeMap std_enc = EncodingDB::get_encoding("StandardEncoding");
  // StandardEncoding has curly quotes at 0x27 and 0x60, unlike the straight apostrophe
  // WinAnsiEncoding has at 0x27.
  EXPECT_EQ(text_at(std_enc, 0x27), "\xE2\x80\x99");
  EXPECT_EQ(text_at(std_enc, 0x60), "\xE2\x80\x98");
  EXPECT_EQ(text_at(std_enc, 0xAE), "\xEF\xAC\x81");  // fi
  // Names are matched with exact case, and a name without a table of its own falls back to
  // StandardEncoding instead of failing.
  for (const char* other : {"MacExpertEncoding", "Symbol", "", "winansiencoding"})
    EXPECT_EQ(EncodingDB::get_encoding(other), std_enc) << other;
}

TEST(EncodingDBTest, Differences) {
  using D = DiffEntry;
  // A code sets the position, and each name is stored there and moves it on by one: 65, B, C
  // changes 65 and 66 and leaves 67 alone. After 255 the position does not wrap round to 0. An
  // unknown name such as g123 keeps the base text but still uses up its position, so x lands on
  // 66.
  struct Case {
    std::vector<D> diffs;
    std::vector<std::pair<uint8_t, std::string>> expect;
  } cases[] = {
      {{D::make_code(65), D::make_name("B"), D::make_name("C")}, {{65, "B"}, {66, "C"}, {67, "C"}}},
      {{D::make_code(255), D::make_name("a"), D::make_name("b")}, {{255, "a"}, {0, "<none>"}}},
      {{D::make_name("a")}, {{65, "A"}, {97, "a"}}},
      {{D::make_code(65), D::make_name("g123"), D::make_name("x")}, {{65, "A"}, {66, "x"}}},
      {{D::make_code(1), D::make_name("uni263A")}, {{1, "\xE2\x98\xBA"}}},
  };
  for (const auto& c : cases) {
    ByteCodeMap m = EncodingDB::get_encoding("StandardEncoding", c.diffs);
    for (const auto& [code, text] : c.expect) EXPECT_EQ(text_at(m, code), text) << int(code);
  }
}

TEST(EncodingDBTest, FromEncodingObject) {
  // Neither 300 nor 1.5 is a usable code, so both are passed over and the names go on counting
  // from 32.
  auto m = EncodingDB::from_encoding_object(obj("<< /Differences [32 /a 300 /b 1.5 /c] >>"));
  ASSERT_TRUE(m);
  EXPECT_EQ(text_at(*m, 32), "a");
  EXPECT_EQ(text_at(*m, 33), "b");
  EXPECT_EQ(text_at(*m, 34), "c");
  auto win = EncodingDB::from_encoding_object(obj("<< /BaseEncoding /WinAnsiEncoding >>"));
  EXPECT_EQ(text_at(*win, 0x80), "\xE2\x82\xAC");
  auto name = EncodingDB::from_encoding_object(obj("/MacRomanEncoding"));
  EXPECT_EQ(text_at(*name, 0xCA), "\xC2\xA0");
  // Without a resolver the reference cannot be followed, and the base is StandardEncoding.
  auto ref_base = EncodingDB::from_encoding_object(obj("<< /BaseEncoding 5 0 R >>"));
  EXPECT_EQ(*ref_base, EncodingDB::get_encoding("StandardEncoding"));
  // Only a name or a dictionary describes an encoding; a number, an array or a string gives no map
  // at all, not the default one.
  EXPECT_FALSE(EncodingDB::from_encoding_object(obj("12")));
  EXPECT_FALSE(EncodingDB::from_encoding_object(obj("[/a]")));
  EXPECT_FALSE(EncodingDB::from_encoding_object(obj("(WinAnsiEncoding)")));

  // With a resolver, references inside the dictionary are followed.
  ObjectResolver resolver = [](const PDFObjRef& r) -> PDFObjectPtr {
    if (r.objid == 5) return std::make_shared<const PDFObject>(PDFObject::make_name("WinAnsiEncoding"));
    if (r.objid == 6) return std::make_shared<const PDFObject>(test::obj("[65 /B]"));
    return nullptr;
  };
  auto resolved = EncodingDB::from_encoding_object(obj("<< /BaseEncoding 5 0 R /Differences 6 0 R >>"), &resolver);
  // StandardEncoding has nothing at 0x80, so the euro sign proves that the base reference was
  // followed; B at 65 proves the same for Differences.
  EXPECT_EQ(text_at(*resolved, 0x80), "\xE2\x82\xAC");
  EXPECT_EQ(text_at(*resolved, 65), "B");
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// Lossy UTF-8: ASCII (NUL included) passes as it stands; invalid sequences,
// also after an ASCII prefix, become U+FFFD each.
TEST(Utf8LossyTest, AsciiPassesAndInvalidBytesAreReplaced) {
  std::string all_ascii;
  // The string is built byte by byte because it starts with NUL, where a C string would end.
  for (int c = 0; c < 0x80; ++c) all_ascii.push_back(static_cast<char>(c));
  EXPECT_EQ(font_text::utf8_lossy(all_ascii), all_ascii);
  EXPECT_EQ(font_text::utf8_lossy(""), "");
  // Explicit lengths keep the embedded NUL: 4 + 1 + 1 = 6 bytes go in and 4 + 1 + 3 = 8 come out.
  // A cut-off sequence is replaced as a whole, while an encoded surrogate gives one replacement
  // for each of its three bytes. The literals are split after \xFF because a following d would be
  // read as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"abc\xC3\xA9", "abc\xC3\xA9"},
      {"abc\xFF" "d", "abc\xEF\xBF\xBD" "d"},
      {std::string("<00>\0\x80", 6), std::string("<00>\0\xEF\xBF\xBD", 8)},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"x\xED\xA0\x80y", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(font_text::utf8_lossy(in), want) << in;
}

}  // namespace
}  // namespace vostrel
