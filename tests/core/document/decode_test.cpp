// Stream decoding through the document: filters, parameters and predictors.
#include <gtest/gtest.h>

#include "doc_test_util.h"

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
  EXPECT_EQ(decode("/Filter [/FlateDecode /ASCII85Decode]", z), z);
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
  EXPECT_EQ(decode("/DecodeParms << /Predictor 12 /Columns 5 >>", up_rows()), up_rows());  // no /Filter
  EXPECT_EQ(decode("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>", zlib_compress(up_rows())),
            kUpDecoded);
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor 15 /Columns 5 >>", up_rows()), kUpDecoded);
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms [<< /Predictor 12 /Columns 5 >> null]", up_rows()), kUpDecoded);
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms [null << /Predictor 12 /Columns 5 >>]", up_rows()), up_rows());
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms 2 0 R", up_rows(), {{2, "<< /Predictor 12 /Columns 5 >>"}}),
            kUpDecoded);
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor 2 /Columns 5 >>", up_rows()), up_rows());  // TIFF
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor 12.0 /Columns 5 >>", up_rows()), up_rows());
  // A negative predictor compares as a huge unsigned value and selects PNG.
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor -1 /Columns 5 >>", up_rows()), kUpDecoded);
  // Hostile column counts allocate nothing and give nothing.
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor 12 /Columns -1 >>", up_rows()), "");
  EXPECT_EQ(decode("/Filter /DCTDecode /DecodeParms << /Predictor 12 /Columns 4000000000 /Colors 4000000000 >>",
                   up_rows()),
            "");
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
