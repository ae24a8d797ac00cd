#include "image/stream_filters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/predictor.h"
#include "image/export_predictors.h"
#include "image_test_support.h"
#include "support/zlib_compress.h"

namespace vostrel {
namespace {

using test::bytes_of;
using test::hex;
using test::stream_of;
using test::text_of;

// The filters of a stream as "Name:K" texts, K being the /K entry of the
// filter's parameters ("-" when it has none).
std::vector<std::string> filter_summary(const PDFStream& s) {
  std::vector<std::string> out;
  for (const FilterSpec& f : image::get_filters(s)) {
    const auto k = f.int_param("K");
    out.push_back(f.name + ":" + (f.params ? (k ? std::to_string(*k) : "?") : "-"));
  }
  return out;
}

TEST(GetFilters, PairsFiltersWithDecodeParms) {
  using V = std::vector<std::string>;
  struct Case {
    const char* dict;
    V expected;
  };
  const Case cases[] = {
      {"<< /Filter /FlateDecode /DecodeParms << /K 1 >> >>", V{"FlateDecode:1"}},
      // One dictionary serves every filter of a list.
      {"<< /Filter [/FlateDecode /LZWDecode] /DecodeParms << /K 1 >> >>", V{"FlateDecode:1", "LZWDecode:1"}},
      {"<< /Filter [/A85 /Fl /LZW] /DecodeParms [<< /K 1 >>] >>", V{"A85:1", "Fl:1", "LZW:1"}},
      // Otherwise by position; missing or non-dictionary entries give none.
      {"<< /Filter [/A85 /Fl /LZW] /DecodeParms [<< /K 1 >> << /K 2 >>] >>", V{"A85:1", "Fl:2", "LZW:-"}},
      {"<< /Filter [/Fl /LZW] /DecodeParms [null << /K 2 >>] >>", V{"Fl:-", "LZW:2"}},
      // A filter element that is not a name is left out but keeps its place.
      {"<< /Filter [/A85 5 /Fl] /DecodeParms [<< /K 1 >> << /K 2 >> << /K 3 >>] >>", V{"A85:1", "Fl:3"}},
      {"<< /Filter [/Fl] /DecodeParms 7 >>", V{"Fl:-"}},
      // Only the full keys count.
      {"<< /Filter /Fl /DP << /K 1 >> >>", V{"Fl:-"}},
      {"<< /F /Fl >>", V{}},
      {"<< /Filter 3 >>", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(filter_summary(stream_of(c.dict, "")), c.expected) << c.dict;
}

Result<Bytes> decode(std::string_view dict, std::string_view data, std::optional<uint64_t> cap = std::nullopt) {
  const PDFStream s = stream_of(dict, data);
  return image::decode_stream_data_limited(s, image::get_filters(s), cap);
}

std::string decoded_or_error(const Result<Bytes>& r) { return r.ok() ? text_of(*r) : "error: " + r.error().text(); }

TEST(DecodeLimited, RunsTheFiltersInOrder) {
  struct Case {
    const char* what;
    std::string dict;
    std::string data;
    std::string expected;
  };
  const std::string png_rows = hex("02 01 01 01 02 01 01 01");
  const Case cases[] = {
      {"no filters: the stored bytes", "<< >>", "raw", "raw"},
      {"two layers", "<< /Filter [/ASCIIHexDecode /RunLengthDecode] >>", "02616263 FD7A80>", "abczzzz"},
      {"abbreviated and in any case", "<< /Filter [/ahx /A85] >>", "3C7E4250407E3E>", "hi"},
      {"an unknown filter leaves the data to the next one", "<< /Filter [/Crypt /AHx] >>", "6869>", "hi"},
      {"a JPEG filter stops decoding", "<< /Filter [/AHx /DCTDecode /AHx] >>", "34 31>", "41"},
      {"LZW with EarlyChange", "<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>",
       hex("80 0B 60 50 22 0C 0C 85 01"), "-----A---B"},
      // Rows 02 01 01 01 / 02 01 01 01 under PNG "Up" with three columns.
      {"the PNG predictor after Flate", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >> >>",
       test::zlib_compress(png_rows), hex("01 01 01 02 02 02")},
      {"a predictor follows an unknown filter too", "<< /Filter /Crypt /DecodeParms << /Predictor 12 /Columns 3 >> >>",
       png_rows, hex("01 01 01 02 02 02")},
      {"a JPEG filter's predictor is not applied",
       "<< /Filter [/AHx /DCT] /DecodeParms [null << /Predictor 12 /Columns 1 >>] >>", "0201>", hex("02 01")},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded_or_error(decode(c.dict, c.data)), c.expected) << c.what;
}

TEST(DecodeLimited, FlateIsStrict) {
  const std::string packed = test::zlib_compress(std::string(5000, 'x'));
  auto bad = decode("<< /Filter /FlateDecode >>", "not zlib data");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), PdfError::Kind::DecodeError);
  EXPECT_EQ(bad.error().text(), "FlateDecode error: incorrect header check");
  // Damage inside the stream fails as well.
  std::string damaged = packed;
  damaged[2] = static_cast<char>(0xFF);
  EXPECT_EQ(decoded_or_error(decode("<< /Filter /Fl >>", damaged)).rfind("error: FlateDecode error: ", 0), 0u);
  // Data that stops early (here: no checksum) ends the output where it stops.
  auto cut = decode("<< /Filter /Fl >>", packed.substr(0, packed.size() - 4));
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(text_of(*cut), std::string(5000, 'x'));
}

// Small streams that expand far beyond the cap stop one byte past it: the
// error gives where decoding stopped, not the full size.
TEST(DecodeLimited, DecodersStopJustPastTheCap) {
  struct Case {
    const char* dict;
    std::string data;
  };
  std::string rl;
  for (int i = 0; i < 1000; ++i) rl += hex("81 00");  // 128 zero bytes each
  const Case cases[] = {
      {"<< /Filter /FlateDecode >>", test::zlib_compress(std::string(2u << 20, '\0'), 9)},
      {"<< /Filter /LZWDecode >>", test::lzw_zero_bomb(3000)},
      {"<< /Filter /RunLengthDecode >>", rl},
      {"<< /Filter /ASCII85Decode >>", std::string(1000, 'z')},
      {"<< /Filter /ASCIIHexDecode >>", std::string(4000, '0')},
  };
  for (const Case& c : cases) {
    EXPECT_LT(c.data.size(), 20000u) << c.dict;
    auto r = decode(c.dict, c.data, 1000);
    ASSERT_FALSE(r.ok()) << c.dict;
    EXPECT_EQ(r.error().text(), "decoded data exceeds expected size (1001 > 1000)") << c.dict;
    // Without a cap, the whole output.
    EXPECT_GT(decode(c.dict, c.data)->size(), 1001u) << c.dict;
  }
  // Exactly the cap passes; a JPEG layer after it is checked the same way.
  EXPECT_EQ(decoded_or_error(decode("<< /Filter /AHx >>", "616263>", 3)), "abc");
  EXPECT_EQ(decoded_or_error(decode("<< /Filter [/AHx /DCT] >>", "61626364>", 3)),
            "error: decoded data exceeds expected size (4 > 3)");
  // The stored bytes of a stream without filters are not checked.
  EXPECT_EQ(decoded_or_error(decode("<< >>", "abcdef", 3)), "abcdef");
}

image::PredictorParams params(int64_t colors, int64_t columns, int64_t bpc) {
  image::PredictorParams p;
  p.colors = colors;
  p.columns = columns;
  p.bits_per_component = bpc;
  return p;
}

TEST(ExportPredictors, PngRowsAreRoundedDownAndUnknownTypesFail) {
  // 10 one-bit columns make rows of floor(10 / 8) = 1 byte plus the type byte.
  auto r = image::apply_png_predictor(bytes_of(hex("00 AA 02 0F")), params(1, 10, 1));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, bytes_of(hex("AA B9")));
  // A trailing incomplete row is dropped.
  r = image::apply_png_predictor(bytes_of(hex("00 AA 02 0F 01 00 03")), params(1, 10, 1));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, bytes_of(hex("AA B9 00")));

  for (uint8_t type : {5, 0xFF}) {
    auto bad = image::apply_png_predictor(Bytes{0, 1, 2, type, 3, 4}, params(1, 2, 8));
    ASSERT_FALSE(bad.ok()) << int{type};
    EXPECT_EQ(bad.error().text(), "invalid PNG predictor");
  }
  for (const auto& p : {params(0, 3, 8), params(1, 0, 8), params(1, 3, -8), params(INT64_MAX, INT64_MAX, 8)}) {
    auto bad = image::apply_png_predictor(Bytes{0, 1, 2, 3}, p);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "invalid predictor parameters");
  }
}

// For rows of whole bytes the export's PNG decoding agrees with the
// document's, for every row type and pixel size.
TEST(ExportPredictors, PngAgreesWithTheDocumentDecoderOnWholeByteRows) {
  std::mt19937 rng(7);
  for (const auto& [colors, columns, bpc] : {std::tuple{1, 7, 8}, {3, 5, 8}, {4, 3, 8}, {2, 4, 16}, {1, 16, 1}}) {
    const size_t row = static_cast<size_t>(colors * columns * bpc / 8);
    Bytes data;
    for (int r = 0; r < 12; ++r) {
      data.push_back(static_cast<uint8_t>(r % 5));
      for (size_t i = 0; i < row; ++i) data.push_back(static_cast<uint8_t>(rng()));
    }
    auto ours = image::apply_png_predictor(data, params(colors, columns, bpc));
    ASSERT_TRUE(ours.ok());
    EXPECT_EQ(*ours, vostrel::apply_png_predictor(data, columns, colors, bpc)) << colors << " " << columns;
  }
}

TEST(ExportPredictors, TiffDifferencesEveryRowIncludingAShortLastOne) {
  // Two colours, two columns: rows of four bytes, then a row of two.
  auto r = image::apply_tiff_predictor(bytes_of(hex("01 02 01 01 10 20 01 02 05 06")), params(2, 2, 8));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, bytes_of(hex("01 02 02 03 10 20 11 22 05 06")));
  auto short_last = image::apply_tiff_predictor(bytes_of(hex("01 02 03")), params(1, 2, 8));
  ASSERT_TRUE(short_last.ok());
  EXPECT_EQ(*short_last, bytes_of(hex("01 03 03")));
  // Other component sizes are left alone.
  auto wide = image::apply_tiff_predictor(bytes_of(hex("01 02 03 04")), params(1, 2, 16));
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(*wide, bytes_of(hex("01 02 03 04")));
  EXPECT_FALSE(image::apply_tiff_predictor(bytes_of(hex("01 02")), params(0, 2, 8)).ok());
}

}  // namespace
}  // namespace vostrel
