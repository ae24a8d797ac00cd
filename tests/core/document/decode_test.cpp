// Stream decoding through the document: filters, parameters and predictors.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "support/stream_encoders.h"

namespace vostrel::test {
namespace {

// Decodes object 1, a stream with `dict` and `data`; extra objects may be given.
std::string decode(const std::string& dict, const std::string& data,
                   const std::vector<std::pair<int, std::string>>& extra = {}) {
  PdfBuilder b;
  b.set(1, PdfBuilder::stream(dict, data));
  for (const auto& [n, body] : extra) b.set(n, body);
  auto doc = open_doc(b.build());
  auto obj = doc->getobj_shared(1);
  EXPECT_TRUE(obj.ok());
  auto r = doc->decode_stream(*(*obj)->stream_if());
  EXPECT_TRUE(r.ok());
  return to_string(*r);
}

// Rows of 5 bytes with PNG filter type 2 (Up).
std::string up_rows() { return std::string("\x02\x01\x01\x01\x01\x01\x02\x01\x01\x01\x01\x01", 12); }
const std::string kUpDecoded("\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 10);

TEST(DecodeStream, FilterSelection) {
  const std::string z = zlib_compress("hello");
  EXPECT_EQ(decode("/Filter /FlateDecode", z), "hello");
  EXPECT_EQ(decode("/Filter [/FlateDecode]", z), "hello");
  EXPECT_EQ(decode("/Filter /DCTDecode", "jpeg"), "jpeg");
  EXPECT_EQ(decode("/Filter 5", "raw"), "raw");
  // Filters given through references, whole or element by element.
  EXPECT_EQ(decode("/Filter 2 0 R", z, {{2, "/FlateDecode"}}), "hello");
  EXPECT_EQ(decode("/Filter [2 0 R]", z, {{2, "/FlateDecode"}}), "hello");
  EXPECT_EQ(decode("/Filter 9 0 R", z), z);  // unresolvable: kept as stored, not a name
  // Not compressed although labelled FlateDecode.
  EXPECT_EQ(decode("/Filter /FlateDecode", "plain text"), "");
}

TEST(DecodeStream, TruncatedFlateGivesWhatDecodes) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "0 0 m 10 10 l S\n";
  std::string z = zlib_compress(text);
  z.resize(z.size() - 6);
  const std::string out = decode("/Filter /FlateDecode", z);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out, text.substr(0, out.size()));
}

TEST(DecodeStream, Predictors) {
  const std::string z = zlib_compress(up_rows());
  EXPECT_EQ(decode("/DecodeParms << /Predictor 12 /Columns 5 >>", up_rows()), up_rows());  // no /Filter
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>", z), kUpDecoded);
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 5 >>", z), kUpDecoded);
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 5 >> null]", z), kUpDecoded);
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms [null << /Predictor 12 /Columns 5 >>]", z), up_rows());
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms 2 0 R", z, {{2, "<< /Predictor 12 /Columns 5 >>"}}),
            kUpDecoded);
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 5 >>", z), up_rows());  // TIFF
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 12.0 /Columns 5 >>", z), up_rows());
  // A negative predictor compares as a huge unsigned value and selects PNG.
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor -1 /Columns 5 >>", z), kUpDecoded);
  // Hostile column counts allocate nothing and give nothing.
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns -1 >>", z), "");
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4000000000 /Colors 4000000000 >>", z),
            "");
  // The predictor belongs to the Flate or LZW step: a filter without a
  // decoder here leaves the data as stored, rows and all.
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor 15 /Columns 5 >>", up_rows()), up_rows());
  EXPECT_EQ(decode("/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 5 >>", lzw_encode(up_rows())),
            kUpDecoded);
}

// A content stream's text under each chain, with the parameters of each
// filter taken from /DecodeParms at the filter's index, or from a lone
// dictionary; the chain stops at the first filter without a decoder here.
TEST(DecodeStream, FilterChains) {
  const std::string text = "BT /F1 12 Tf 72 700 Td (filter chains keep their words) Tj ET";
  const std::string a85 = ascii85_encode(text);
  struct Case {
    std::string dict;
    std::string data;
    std::string want;
    std::vector<std::pair<int, std::string>> extra;
  } cases[] = {
      {"/Filter [/ASCII85Decode /FlateDecode]", ascii85_encode(zlib_compress(text)), text, {}},
      {"/Filter [/A85 /Fl]", ascii85_encode(zlib_compress(text)), text, {}},
      {"/Filter [/FlateDecode /ASCII85Decode]", zlib_compress(a85), text, {}},
      {"/Filter /LZWDecode", lzw_encode(text), text, {}},
      {"/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw_encode(text, 0), text, {}},
      {"/Filter [/ASCIIHexDecode /LZWDecode] /DecodeParms [null << /EarlyChange 0 >>]",
       asciihex_encode(lzw_encode(text, 0)), text, {}},
      {"/Filter /RunLengthDecode", runlength_encode(text), text, {}},
      {"/Filter [/ASCIIHexDecode /RunLengthDecode /ASCII85Decode]", asciihex_encode(runlength_encode(a85)), text, {}},
      // Elements given through references, one of them a chain of them.
      {"/Filter [2 0 R 3 0 R]", ascii85_encode(zlib_compress(text)), text,
       {{2, "/ASCII85Decode"}, {3, "4 0 R"}, {4, "/FlateDecode"}}},
      // Predictor parameters at the Flate step's index, or in a lone dictionary.
      {"/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>]",
       ascii85_encode(zlib_compress(up_rows())), kUpDecoded, {}},
      {"/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 5 >> null]",
       ascii85_encode(zlib_compress(up_rows())), up_rows(), {}},
      {"/Filter [/ASCII85Decode /FlateDecode] /DecodeParms << /Predictor 12 /Columns 5 >>",
       ascii85_encode(zlib_compress(up_rows())), kUpDecoded, {}},
      // The chain stops at a filter it cannot undo, returning what it has.
      {"/Filter [/ASCII85Decode /DCTDecode]", ascii85_encode("jpeg"), "jpeg", {}},
      {"/Filter [/ASCIIHexDecode /Crypt /FlateDecode]", asciihex_encode(zlib_compress(text)), zlib_compress(text), {}},
      {"/Filter [/ASCIIHexDecode /Unknown /ASCIIHexDecode]", asciihex_encode(asciihex_encode("x")), asciihex_encode("x"), {}},
      {"/Filter [/ASCIIHexDecode 7 /ASCIIHexDecode]", asciihex_encode(asciihex_encode("x")), asciihex_encode("x"), {}},
      {"/Filter [/JBIG2Decode /FlateDecode]", zlib_compress(text), zlib_compress(text), {}},
      {"/Filter []", "raw", "raw", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.dict, c.data, c.extra), c.want) << c.dict;
}

// Long data crosses the code-width switches of LZW, which the EarlyChange
// parameter moves.
TEST(DecodeStream, LzwAcrossCodeWidths) {
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) text += std::to_string(i * 7919 % 10007) + (i % 9 ? " " : "\n");
  EXPECT_EQ(decode("/Filter /LZWDecode", lzw_encode(text)), text);
  EXPECT_EQ(decode("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw_encode(text, 0)), text);
  EXPECT_NE(decode("/Filter /LZWDecode", lzw_encode(text, 0)), text);
}

// Filter arrays of ten thousand names or references, and references that
// lead back to themselves, end in bounded time with no crash.
TEST(DecodeStream, HostileFilterEntries) {
  std::string hex_names = "/Filter [";
  std::string refs = "/Filter [";
  for (int i = 0; i < 10000; ++i) {
    hex_names += "/ASCIIHexDecode ";
    refs += "2 0 R ";
  }
  EXPECT_EQ(decode(hex_names + "]", asciihex_encode(asciihex_encode("x"))), "");
  EXPECT_EQ(decode(refs + "]", "4142>", {{2, "/ASCIIHexDecode"}}), "");
  EXPECT_EQ(decode(refs + "]", "4142>", {{2, "2 0 R"}}), "4142>");  // a reference to itself
  EXPECT_EQ(decode("/Filter 2 0 R", "4142>", {{2, "3 0 R"}, {3, "2 0 R"}}), "4142>");
  EXPECT_EQ(decode("/Filter [2 0 R]", "4142>", {{2, "[2 0 R]"}}), "4142>");
  EXPECT_EQ(decode("/Filter /ASCIIHexDecode /DecodeParms 2 0 R", "4142>", {{2, "2 0 R"}}), "AB");
}

TEST(DecodeStream, DocumentLevelHelpers) {
  EXPECT_EQ(PDFDocument::paeth_predictor(1, 2, 3), 1);
  EXPECT_TRUE(PDFDocument::decompress_corrupted(as_view(std::string("not zlib"))).empty());
  EXPECT_EQ(PDFDocument::apply_png_predictor(as_view(up_rows()), 5, 1, 8), Bytes(kUpDecoded.begin(), kUpDecoded.end()));
}

TEST(DecodeStream, ObjectNumbersComeFromTheStream) {
  // Without a security handler the numbers only matter for decryption; the
  // call must accept a stream without them.
  PDFStream s(PDFDict{}, Bytes{'a', 'b'});
  auto doc = open_doc(PdfBuilder::simple_page(""));
  auto r = doc->decode_stream(s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_string(*r), "ab");
  auto r2 = doc->decode_stream_with_objid(s, 7, 1);
  EXPECT_EQ(to_string(*r2), "ab");
}

}  // namespace
}  // namespace vostrel::test
