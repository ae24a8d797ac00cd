/*
 * Checks how a PDFCIDFont is assembled from a font dictionary and how it then turns shown bytes
 * into cids, text and widths. Simple fonts read one byte per cid and can fall back to a byte code
 * map for text. Type0 fonts choose a decoder from Encoding, and their text map comes from
 * ToUnicode, the character collection or the font file, in that order of need. Further tests cover
 * names, vertical metrics, the mock font, use from several threads and a real TrueType program.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "font/encoding_db.h"
#include "font/mock_pdf_font.h"
#include "font/pdf_cid_font.h"
#include "font_test_util.h"

namespace vostrel {
namespace {

using test::bytes;
using test::dict;
using test::obj;
using O = std::optional<std::string>;
using V = std::vector<uint32_t>;

// Builds a font from PDF syntax. The ToUnicode data is handed over as separate bytes, so a test
// can combine it with a ToUnicode name in the dictionary. F1 is the name the font falls back to
// when the dictionary gives none.
PDFCIDFont make(std::string_view spec, std::optional<std::string_view> tounicode = std::nullopt,
                bool is_type0 = false, std::optional<ByteView> ttf = std::nullopt,
                SharedByteCodeMap override_map = nullptr) {
  std::optional<ByteView> tu;
  // This is a view of the caller's text, not a copy, so that text has to outlive the constructor
  // call.
  if (tounicode) tu = bytes(*tounicode);
  return PDFCIDFont::new_with_ttf_and_cid2unicode(dict(spec), tu, ttf, is_type0, std::string("F1"),
                                                  std::move(override_map));
}

TEST(PDFCIDFontTest, EmptyDictionaryDefaults) {
  PDFCIDFont f = make("<< >>");
  ASSERT_TRUE(std::holds_alternative<CMap>(f.cmap()));
  EXPECT_EQ(std::get<CMap>(f.cmap()), CMap());
  EXPECT_FALSE(f.is_vertical());
  EXPECT_EQ(f.unicode_map(), nullptr);
  ASSERT_NE(f.cid2unicode(), nullptr);
  // A simple font without an Encoding still gets a map, while its decoder stays an empty CMap.
  EXPECT_EQ(f.cid2unicode()->size(), 149u);  // StandardEncoding
  EXPECT_TRUE(f.widths().empty());
  EXPECT_EQ(f.default_width(), 1000);
  // The horizontal defaults are width 1000 and no displacement; a vertical font starts from -1000
  // and 880 instead, as the CMap stream case below shows.
  EXPECT_EQ(f.default_disp(), (VerticalDisp{std::nullopt, 0}));
  EXPECT_EQ(f.get_descent(), -0.25);
  EXPECT_FALSE(f.basefont());
  EXPECT_EQ(f.fontname(), std::optional<std::string_view>("F1"));
  EXPECT_EQ(f.hscale(), 0.001);
  EXPECT_EQ(f.to_unichr(0x27), O("\xE2\x80\x99"));
}

TEST(PDFCIDFontTest, SimpleFontsDecodeOneBytePerCid) {
  // The encoding names a two-byte CMap, but a simple font ignores that and reads each byte as its
  // own cid: 0 and 65, not 0x0041.
  PDFCIDFont f = make("<< /Subtype /Type1 /Encoding /UniGB-UCS2-H >>");
  EXPECT_EQ(f.decode(bytes(std::string("\x00\x41", 2))), (V{0, 65}));
  EXPECT_TRUE(f.is_vertical() == false);
  // The Subtype entry does not make this a Type0 font. Here it is built as a simple font, so it
  // has a byte code map and reads A and B as two cids.
  PDFCIDFont type0_as_simple = PDFCIDFont::create(dict("<< /Subtype /Type0 /Encoding /Identity-H >>"), std::nullopt);
  EXPECT_NE(type0_as_simple.cid2unicode(), nullptr);
  EXPECT_EQ(type0_as_simple.decode(bytes("AB")), (V{65, 66}));
}

TEST(PDFCIDFontTest, DecoderChoice) {
  struct Case {
    const char* spec;
    // Index in the decoder variant: 0 is a CMap, 1 the two-byte identity decoder and 2 the
    // one-byte identity decoder.
    size_t variant;
    bool vertical;
    std::string input;
    V cids;
  } cases[] = {
      {"<< /Encoding /Identity-H >>", 1, false, std::string("\x00\x41\x00\x42", 4), {65, 66}},
      {"<< /Encoding /Identity-V >>", 1, true, std::string("\x00\x41\x42", 3), {65}},
      {"<< /Encoding /DLIdent-V >>", 1, true, "", {}},
      {"<< /Encoding /OneByteIdentityH >>", 2, false, "AB", {65, 66}},
      {"<< /Encoding /UniGB-UCS2-V >>", 0, true, std::string("\x12\x34", 2), {0x1234}},
      {"<< /Encoding /Foo-V >>", 0, true, "AB", {}},
      {"<< /Encoding /identity-h >>", 0, false, "AB", {}},
      {"<< /Encoding (WinAnsiEncoding) >>", 0, false, "AB", {}},
      {"<< >>", 0, false, "AB", {}},
  };
  for (const auto& c : cases) {
    PDFCIDFont f = make(c.spec, std::nullopt, /*is_type0=*/true);
    EXPECT_EQ(f.cmap().index(), c.variant) << c.spec;
    // The writing direction follows from the name alone, so Foo-V is vertical although it has no
    // mappings and decodes nothing.
    EXPECT_EQ(f.is_vertical(), c.vertical) << c.spec;
    EXPECT_EQ(f.decode(bytes(c.input)), c.cids) << c.spec;
    EXPECT_EQ(f.cid2unicode(), nullptr);
  }
  PDFCIDFont named = make("<< /Encoding /UniGB-UCS2-V >>", std::nullopt, true);
  const CMap& cm = std::get<CMap>(named.cmap());
  EXPECT_EQ(cm.name(), O("UniGB-UCS2-V"));
  ASSERT_EQ(cm.ranges().size(), 1u);
  // A single range from cid 0 makes the cid equal to the code, which is why 0x1234 came back
  // unchanged above.
  EXPECT_EQ(cm.ranges()[0].cid_start, 0u);
  EXPECT_EQ(std::get<CMap>(make("<< /Encoding /Foo-V >>", std::nullopt, true).cmap()).name(), O("Foo-V"));

  // An embedded CMap stream names itself through CMapName.
  PDFObject stream = PDFObject::make_stream(PDFStream(dict("<< /CMapName /Identity-V >>"), Bytes{}));
  // The dictionary is filled by hand because PDF syntax cannot hold a stream directly inside a
  // dictionary.
  PDFDict spec;
  spec.emplace("Encoding", stream);
  PDFCIDFont from_stream = PDFCIDFont::new_with_ttf_and_cid2unicode(spec, std::nullopt, std::nullopt, true,
                                                                    std::nullopt, nullptr);
  EXPECT_EQ(from_stream.cmap().index(), 1u);
  EXPECT_TRUE(from_stream.is_vertical());
  // In a vertical font the default width is the downward advance, hence the negative sign.
  EXPECT_EQ(from_stream.default_width(), -1000);
  EXPECT_EQ(from_stream.default_disp(), (VerticalDisp{std::nullopt, 880}));
}

TEST(PDFCIDFontTest, UnicodeMapChoice) {
  const char* tounicode = "1 beginbfchar\n<0041> <0058>\nendbfchar\n";
  // Mappings in the ToUnicode data take precedence over the ToUnicode name. The identity name does
  // not fill the gaps either, so 0x42 has no text.
  PDFCIDFont parsed = make("<< /Encoding /Identity-H /ToUnicode /Identity-H >>", tounicode, true);
  EXPECT_EQ(parsed.to_unichr(0x41), O("X"));
  EXPECT_EQ(parsed.to_unichr(0x42), std::nullopt);

  // Data without mappings counts as no map, and the identity name takes over: cid 0x42 is U+0042.
  // A surrogate is not a character and gives no text.
  PDFCIDFont identity = make("<< /Encoding /Identity-H /ToUnicode /Identity-H >>", "junk", true);
  EXPECT_EQ(identity.to_unichr(0x42), O("B"));
  EXPECT_EQ(identity.to_unichr(0xD800), std::nullopt);
  PDFCIDFont lower = make("<< /ToUnicode /identity >>", "", true);
  EXPECT_EQ(lower.unicode_map(), nullptr);

  // The blanks around Adobe and Japan1 have to be trimmed, or the collection name would not match
  // and no text map would be found.
  PDFCIDFont jis = make(
      "<< /Encoding /H /CIDSystemInfo << /Registry ( Adobe ) /Ordering (Japan1 ) /Supplement 2 >> >>",
      std::nullopt, true);
  EXPECT_EQ(PDFCIDFont::get_cidcoding(dict("<< /CIDSystemInfo << /Registry ( Adobe ) /Ordering (Japan1 ) >> >>")),
            O("Adobe-Japan1"));
  // The decoder keeps the two shown bytes as cid 0x2422, and the text map is read with that same
  // number, giving U+3042.
  EXPECT_EQ(jis.to_unichr(0x2422), O("\xE3\x81\x82"));
  EXPECT_EQ(jis.decode(bytes("\x24\x22")), (V{0x2422}));

  PDFCIDFont name_registry =
      make("<< /CIDSystemInfo << /Registry /Adobe /Ordering (Japan1) >> >>", std::nullopt, true);
  // Registry has to be a string; written as a name, it leaves the font without a collection map.
  EXPECT_EQ(name_registry.unicode_map(), nullptr);
  EXPECT_EQ(PDFCIDFont::get_cidcoding(dict("<< /CIDSystemInfo << >> >>")), std::nullopt);
  // Bytes that are not UTF-8 are replaced, not refused: FF becomes U+FFFD and 41 stays as A.
  EXPECT_EQ(PDFCIDFont::get_cidcoding(dict("<< /CIDSystemInfo << /Registry <FF41> /Ordering (x) >> >>")),
            O("\xEF\xBF\xBD" "A-x"));

  // Adobe-Identity without font data, or with unusable data: no map at all.
  const char* identity_spec = "<< /Encoding /Identity-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>";
  // The Identity collection says nothing about text, so without ToUnicode only a readable font
  // program could supply a map.
  EXPECT_EQ(make(identity_spec, std::nullopt, true).unicode_map(), nullptr);
  const Bytes junk(64, 0);
  EXPECT_EQ(make(identity_spec, std::nullopt, true, ByteView(junk)).unicode_map(), nullptr);
}

// The font file is read only by a font of the Identity or UCS collections
// that its ToUnicode entry leaves without a text map.
TEST(PDFCIDFontTest, FontFileLoadedOnlyWhenItGivesTheText) {
  struct Case {
    const char* what;
    const char* spec;
    std::optional<std::string_view> tounicode;
    // Whether the loader has to run. Data without mappings still needs the font file, while a
    // usable map or an identity name makes it needless.
    bool loaded;
  };
  const char* ident = "<< /Encoding /Identity-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>";
  const char* ucs = "<< /Encoding /Identity-H /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) >> >>";
  const char* japan = "<< /Encoding /Identity-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>";
  const char* ident_name =
      "<< /Encoding /Identity-H /ToUnicode /Identity-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>";
  const std::vector<Case> cases = {
      {"identity, no ToUnicode", ident, std::nullopt, true},
      {"ucs, no ToUnicode", ucs, std::nullopt, true},
      {"identity, empty ToUnicode map", ident, "junk", true},
      {"identity, usable ToUnicode", ident, "1 beginbfchar\n<0041> <0058>\nendbfchar\n", false},
      {"identity ToUnicode name", ident_name, std::nullopt, false},
      {"other collection", japan, std::nullopt, false},
      {"simple font", "<< /Subtype /TrueType >>", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    // The loader only counts its calls and supplies no font, so the test depends on when the file
    // is asked for and not on its content.
    auto loader = [&calls]() -> std::optional<SharedBytes> {
      ++calls;
      return std::nullopt;
    };
    std::optional<ByteView> tu;
    if (c.tounicode) tu = bytes(*c.tounicode);
    PDFCIDFont f = PDFCIDFont::new_with_ttf_loader(dict(c.spec), tu, loader, true, std::string("F1"), nullptr);
    EXPECT_EQ(calls, c.loaded ? 1 : 0);
  }
}

TEST(PDFCIDFontTest, ToUnichrFallsBackToByteCodeMap) {
  // Code 0x20 maps to A although WinAnsiEncoding has a space there, which shows that ToUnicode is
  // asked first. Codes it does not list go on to the byte code map.
  const char* tounicode = "beginbfchar\n<20> <0041>\n<21> <>\nendbfchar\n";
  PDFCIDFont f = make("<< /Encoding /WinAnsiEncoding >>", tounicode);
  EXPECT_EQ(f.to_unichr(0x20), O("A"));
  EXPECT_EQ(f.to_unichr(0x21), O(""));  // empty text is an answer
  EXPECT_EQ(f.to_unichr(0x41), O("A"));
  EXPECT_EQ(f.to_unichr(0x80), O("\xE2\x82\xAC"));
  // A cid above 255 must not be cut down to a byte: 300 would become 44 and give a comma.
  EXPECT_EQ(f.to_unichr(300), std::nullopt);
  EXPECT_EQ(f.to_unichr(0x81), std::nullopt);
}

TEST(PDFCIDFontTest, ByteCodeMapSources) {
  PDFCIDFont diffs = make("<< /Encoding << /Differences [65 /B /C] >> >>");
  EXPECT_EQ(diffs.to_unichr(65), O("B"));
  EXPECT_EQ(diffs.to_unichr(66), O("C"));
  // Codes that Differences does not touch keep the text of StandardEncoding, the base when none is
  // named.
  EXPECT_EQ(diffs.to_unichr(0x27), O("\xE2\x80\x99"));
  // The reference in Differences cannot be followed here and is ignored, but the base encoding
  // still applies.
  PDFCIDFont based = make("<< /Encoding << /BaseEncoding /MacRomanEncoding /Differences 3 0 R >> >>");
  EXPECT_EQ(based.to_unichr(0xCA), O("\xC2\xA0"));
  // A string is not a valid Encoding and, unlike a missing one, leaves the font without a byte
  // code map; nothing is decoded either.
  PDFCIDFont string_enc = make("<< /Encoding (WinAnsiEncoding) >>");
  EXPECT_EQ(string_enc.cid2unicode(), nullptr);
  EXPECT_TRUE(string_enc.decode(bytes("AB")).empty());

  auto shared = std::make_shared<const ByteCodeMap>(EncodingDB::get_encoding("PDFDocEncoding"));
  PDFCIDFont overridden = make("<< /Encoding /WinAnsiEncoding >>", std::nullopt, false, std::nullopt, shared);
  // This compares pointers: the font shares the given map and does not copy it. The override also
  // beats the Encoding entry, since 0xA0 would be a no-break space in WinAnsiEncoding.
  EXPECT_EQ(overridden.cid2unicode(), shared);
  EXPECT_EQ(overridden.to_unichr(0xA0), O("\xE2\x82\xAC"));
  PDFCIDFont type0 = make("<< /Encoding /Identity-H >>", std::nullopt, true, std::nullopt, shared);
  EXPECT_EQ(type0.cid2unicode(), nullptr);
  // The two owners left are the local pointer and the overridden simple font.
  EXPECT_EQ(shared.use_count(), 2);  // the Type0 font released it
  EXPECT_EQ(PDFCIDFont::parse_differences(nullptr), std::nullopt);
  // Only whole numbers from 0 to 255 count as codes, so -1, 256, 2.0, the string and the reference
  // are dropped while the names around them stay.
  const PDFObject d = obj("[1 /a -1 /b 256 2.0 (s) 3 0 R /c]");
  using D = DiffEntry;
  EXPECT_EQ(PDFCIDFont::parse_differences(&d),
            (std::vector<D>{D::make_code(1), D::make_name("a"), D::make_name("b"), D::make_name("c")}));
  const PDFObject not_array = obj("/a");
  EXPECT_EQ(PDFCIDFont::parse_differences(&not_array), std::nullopt);
}

TEST(PDFCIDFontTest, NamesDescentAndDisplacements) {
  PDFCIDFont f = make("<< /BaseFont /ABCDEF+Helvetica /FontDescriptor << /Descent -212 >> >>");
  EXPECT_EQ(f.basefont(), O("ABCDEF+Helvetica"));
  EXPECT_EQ(f.fontname(), std::optional<std::string_view>("ABCDEF+Helvetica"));
  // Descriptor values are in thousandths of the text unit: -212 becomes -0.212.
  EXPECT_DOUBLE_EQ(f.get_descent(), -0.212);
  // FontName in the descriptor wins over BaseFont for the font's name, and BaseFont may be a
  // string. A Descent that is not a number gives the default.
  PDFCIDFont named = make("<< /BaseFont (Base) /FontDescriptor << /FontName /Real /Descent /x >> >>");
  EXPECT_EQ(named.fontname(), std::optional<std::string_view>("Real"));
  EXPECT_EQ(named.basefont(), O("Base"));
  EXPECT_EQ(named.get_descent(), -0.25);
  EXPECT_EQ(make("<< /BaseFont <FF> >>").basefont(), std::nullopt);  // not UTF-8
  EXPECT_EQ(PDFCIDFont::get_descent_from_descriptor(dict("<< /FontDescriptor << >> >>")), -0.25);

  // With no BaseFont, no descriptor and no name handed in, the font has no name at all.
  PDFCIDFont none = PDFCIDFont::create(dict("<< >>"), std::nullopt);
  EXPECT_EQ(none.fontname(), std::nullopt);

  EXPECT_EQ(std::get<CharDispHorizontal>(f.char_disp(65)).advance, f.char_width(65));
  // The first DW2 number is the vertical position and the second the advance, so 900 shows up in
  // the displacement and -900 as the default width.
  PDFCIDFont v = make("<< /Encoding /Identity-V /DW2 [900 -900] >>", std::nullopt, true);
  EXPECT_EQ(v.default_width(), -900);
  EXPECT_EQ(std::get<CharDispVertical>(v.char_disp(7)), (CharDispVertical{std::nullopt, 900}));
}

TEST(MockPdfFontTest, WidthsAndText) {
  WidthTable w;
  // An entry without a value acts like a missing one: both take the default of 500, which is 0.5
  // after scaling.
  w[5] = std::nullopt;
  w[8] = 250.0;
  MockPdfFont f(PDFDict{}, w, 500);
  EXPECT_EQ(f.char_width(5), 0.5);
  EXPECT_EQ(f.char_width(6), 0.5);
  EXPECT_EQ(f.char_width(8), 0.25);
  // The mock's text is the cid in decimal digits, so a test can tell from the text which cids were
  // shown.
  EXPECT_EQ(f.to_unichr(7), O("7"));
  EXPECT_EQ(f.to_unichr(0), O("0"));
  EXPECT_EQ(f.to_unichr(65), O("65"));
}

TEST(PDFCIDFontTest, SharedAcrossThreads) {
  // The threads share one const font without a lock, so decode and char_width must not change it
  // in a way that other threads could see.
  auto font = std::make_shared<const PDFCIDFont>(make("<< /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"));
  std::vector<std::thread> threads;
  std::vector<double> sums(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes only its own sum and adds the same widths in the same order, so
      // rounding cannot make the sums differ.
      for (int i = 0; i < 1000; ++i)
        for (uint32_t cid : font->decode(bytes("Hello"))) sums[t] += font->char_width(cid);
    });
  for (auto& th : threads) th.join();
  for (double s : sums) EXPECT_DOUBLE_EQ(s, sums[0]);
}

// A real TrueType program from a Debian font package, as the FontFile2 of a
// Type0 Identity-H font without ToUnicode: the text comes from its cmap table.
TEST(PDFCIDFontTest, RealTrueTypeFont) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(path, std::ios::binary);
  // The font comes from a system package, so a machine without it skips the test and does not fail
  // it.
  if (!in) GTEST_SKIP() << "font file absent: " << path << " (install fonts-dejavu-core)";
  const Bytes ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* spec =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /Encoding /Identity-H"
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
      " /FontDescriptor << /FontName /DejaVuSans /Descent -236 >> /DW 600 >>";
  // The font gets a view of these bytes, so they are kept in a local that outlives it.
  PDFCIDFont f = make(spec, std::nullopt, true, ByteView(ttf));
  ASSERT_NE(f.unicode_map(), nullptr);
  // Glyph ids of "Hello, wörld€" in DejaVu Sans.
  const uint8_t shown[] = {0, 43, 0, 72, 0, 79, 0, 79, 0, 82, 0, 15, 0, 3, 0, 90, 0, 184, 0, 85, 0, 79, 0, 71, 0x0B, 0x84};
  std::string text;
  // A cid without text shows up as a question mark, so a gap in the map changes the result and
  // cannot go unnoticed.
  for (uint32_t cid : f.decode(ByteView(shown, sizeof shown))) text += f.to_unichr(cid).value_or("?");
  EXPECT_EQ(text, "Hello, w\xC3\xB6rld\xE2\x82\xAC");
  EXPECT_EQ(f.fontname(), std::optional<std::string_view>("DejaVuSans"));
  EXPECT_DOUBLE_EQ(f.get_descent(), -0.236);
  // There is no W entry, so the width is DW, 600 / 1000, and not the glyph's own advance in the
  // font program.
  EXPECT_DOUBLE_EQ(f.char_width(43), 0.6);
}

}  // namespace
}  // namespace vostrel
