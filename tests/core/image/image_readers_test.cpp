// Exported files checked with standard readers: PIL for BMP, JPEG and JPEG
// 2000, jbig2dec for JBIG2.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "document/pdf_document.h"
#include "image/image_writer.h"
#include "image_test_support.h"
#include "support/image_files.h"

namespace vostrel {
namespace {

using test::bytes_of;
using test::hex;

const std::string kFixtures = std::string(VOSTREL_FIXTURES_DIR);

PDFDocument::Ptr open_bytes(const std::string& bytes) {
  auto doc = PDFDocument::new_with_cache(bytes_of(bytes), "", 1024);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().to_string());
  return doc.ok() ? *doc : nullptr;
}

TEST(ExportedFiles, BmpsOpenInPilWithTheSourcePixels) {
  if (!test::have_pil()) GTEST_SKIP() << "PIL not installed";
  const std::string dir = test::fresh_dir("readers_bmp");
  std::mt19937 rng(11);
  struct Case {
    int32_t bits;
    int32_t width, height;
    std::vector<std::string> colorspace;
    const char* mode;
    size_t row_bytes;
  };
  const Case cases[] = {
      {8, 7, 5, {"DeviceRGB"}, "RGB", 21}, {8, 4, 3, {"DeviceRGB"}, "RGB", 12}, {8, 9, 4, {"DeviceGray"}, "L", 9},
      {8, 1, 6, {"DeviceGray"}, "L", 1},   {1, 13, 5, {}, "1", 2},               {1, 32, 2, {}, "1", 4},
  };
  struct Written {
    std::string file;
    std::string pixels;
    int width, height;
  };
  std::vector<Written> written;
  std::vector<std::pair<std::string, std::string>> to_read;
  auto w = ImageWriter::create(dir);
  ASSERT_TRUE(w.ok());
  for (const Case& c : cases) {
    std::string data;
    for (int y = 0; y < c.height; ++y) {
      for (size_t i = 0; i < c.row_bytes; ++i) data.push_back(static_cast<char>(rng()));
      // PIL gives the unused low bits of a 1-bit row as zeros.
      if (c.bits == 1 && c.width % 8 != 0) data.back() = static_cast<char>(data.back() & (0xFF00 >> (c.width % 8)));
    }
    // All the data, then half of it: a BMP of the rows it reaches.
    const int half_rows = c.height / 2;
    for (int rows : {c.height, half_rows}) {
      const std::string part = data.substr(0, static_cast<size_t>(rows) * c.row_bytes);
      auto name = (*w)->export_image("Im", test::stream_of("<< >>", part), {c.width, c.height}, c.bits, c.colorspace);
      ASSERT_TRUE(name.ok()) << name.error().to_string();
      written.push_back({dir + "/" + *name, part, c.width, rows});
      to_read.emplace_back(dir + "/" + *name, c.mode);
    }
  }
  const auto pixels = test::pil_pixels(to_read);
  for (size_t i = 0; i < written.size(); ++i) {
    ASSERT_TRUE(pixels[i].has_value()) << written[i].file;
    EXPECT_EQ(pixels[i]->width, written[i].width) << written[i].file;
    EXPECT_EQ(pixels[i]->height, written[i].height) << written[i].file;
    EXPECT_EQ(pixels[i]->bytes, written[i].pixels) << written[i].file;
  }
}

// pdflatex places a JPEG as it is and PNGs as Flate data with PNG
// predictors: the JPEG comes back byte for byte, the PNGs as BMPs of the
// same pixels.
TEST(ExportedFiles, PdflatexImagesComeBackAsTheirSources) {
  const std::string dir = test::fresh_dir("readers_latex");
  auto doc = open_bytes(test::read_text_file(kFixtures + "/images/images_latex.pdf"));
  ASSERT_TRUE(doc);
  auto pages = high_level::extract_pages_with_images_with_document(*doc, ExtractOptions::make_default(), dir);
  ASSERT_TRUE(pages.ok()) << pages.error().to_string();
  EXPECT_EQ(pages->size(), 1u);
  const auto files = test::files_in(dir);
  ASSERT_EQ(files.size(), 4u) << ::testing::PrintToString(files);
  // In drawing order: the JPEG, then the RGB, grey and 1-bit PNGs.
  std::vector<std::string> ordered(files.size());
  for (const std::string& f : files) {
    const size_t us = f.rfind('_');
    ordered[static_cast<size_t>(std::stoi(f.substr(us + 1))) - 1] = f;
  }
  EXPECT_EQ(ordered[0].substr(ordered[0].size() - 4), ".jpg");
  EXPECT_EQ(test::read_text_file(dir + "/" + ordered[0]), test::read_text_file(kFixtures + "/images/photo.jpg"));

  if (!test::have_pil()) GTEST_SKIP() << "PIL not installed";
  const char* sources[] = {"rgb.png", "grey.png", "bits.png"};
  // The sources are copied out of the fixtures so that no reading writes there.
  std::vector<std::pair<std::string, std::string>> to_read;
  for (size_t i = 0; i < 3; ++i) {
    std::filesystem::copy_file(kFixtures + "/images/" + sources[i], dir + "/source_" + sources[i]);
    to_read.emplace_back(dir + "/" + ordered[i + 1], "RGB");
    to_read.emplace_back(dir + "/source_" + sources[i], "RGB");
  }
  const auto pixels = test::pil_pixels(to_read);
  for (size_t i = 0; i < 3; ++i) {
    const std::string& out = ordered[i + 1];
    EXPECT_EQ(out.substr(out.size() - 4), ".bmp") << out;
    const auto& got = pixels[2 * i];
    const auto& want = pixels[2 * i + 1];
    ASSERT_TRUE(got && want) << out;
    EXPECT_EQ(got->width, want->width) << out;
    EXPECT_EQ(got->height, want->height) << out;
    EXPECT_EQ(got->bytes, want->bytes) << out;
  }
}

TEST(ExportedFiles, Jpeg2000PassesThroughUnchanged) {
  const std::string jp2 = test::read_text_file(kFixtures + "/images/jpx.jp2");
  ASSERT_FALSE(jp2.empty());
  const std::string dir = test::fresh_dir("readers_jpx");
  auto doc = open_bytes(test::image_pages_pdf(
      {{{"/Width 20 /Height 12 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode", jp2}}}));
  ASSERT_TRUE(doc);
  auto pages = high_level::extract_pages_with_images_with_document(*doc, ExtractOptions::make_default(), dir);
  ASSERT_TRUE(pages.ok()) << pages.error().to_string();
  EXPECT_EQ(test::files_in(dir), std::set<std::string>{"Im1_1.jp2"});
  EXPECT_EQ(test::read_text_file(dir + "/Im1_1.jp2"), jp2);
  if (!test::have_pil()) GTEST_SKIP() << "PIL not installed";
  auto px = test::pil_pixels({{dir + "/Im1_1.jp2", "RGB"}})[0];
  ASSERT_TRUE(px.has_value());
  EXPECT_EQ(px->width, 20);
  EXPECT_EQ(px->height, 12);
}

std::string inflate_all(const std::string& z, size_t size) {
  std::string out(size, '\0');
  uLongf n = size;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), z.size()),
            Z_OK);
  out.resize(n);
  return out;
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A JBIG2 image built from segments: a comment extension in the globals
// stream (which ends in line feeds), then page information and an MMR
// generic region holding the Group 4 strip of the codec fixtures. jbig2dec
// must decode the exported file to the fixture's bitmap.
TEST(ExportedFiles, Jbig2DecodesInJbig2dec) {
  if (std::system("command -v jbig2dec >/dev/null 2>&1") != 0) GTEST_SKIP() << "jbig2dec not installed";
  const std::string g4_file = test::read_text_file(kFixtures + "/codec/g4-strip.tif");
  const std::string bitmap_file = test::read_text_file(kFixtures + "/codec/g4-bitmap.tif");
  // Both TIFFs are little-endian with one strip; the G4 strip and the
  // deflated bitmap are read through their strip offset and byte count.
  auto strip = [](const std::string& tif) {
    auto u16 = [&](size_t p) { return static_cast<uint32_t>(static_cast<uint8_t>(tif[p]) | static_cast<uint8_t>(tif[p + 1]) << 8); };
    auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
    const size_t ifd = u32(4);
    uint32_t offset = 0, length = 0;
    for (uint32_t i = 0; i < u16(ifd); ++i) {
      const size_t e = ifd + 2 + 12 * i;
      const uint32_t value = u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
      if (u16(e) == 273) offset = value;
      if (u16(e) == 279) length = value;
    }
    return tif.substr(offset, length);
  };
  ASSERT_EQ(g4_file.substr(0, 2), "II");
  const uint32_t width = 2600, height = 5154;
  const std::string g4 = strip(g4_file);
  const std::string bitmap = inflate_all(strip(bitmap_file), (width + 7) / 8 * height);
  ASSERT_EQ(bitmap.size(), (width + 7) / 8 * height);

  // Extension segment 0 (page 0): a comment, "necessary" bit clear.
  const std::string comment = be32(0x20000000) + std::string("Title\0test\0\0", 12);
  const std::string globals = be32(0) + hex("3E 00 00") + be32(static_cast<uint32_t>(comment.size())) + comment;
  const std::string page_info_data = be32(width) + be32(height) + be32(0) + be32(0) + hex("00 00 00");
  const std::string page_info = be32(1) + hex("30 00 01") + be32(static_cast<uint32_t>(page_info_data.size())) + page_info_data;
  // Region information (whole page, combination OR), then generic region flags: MMR.
  const std::string region_data = be32(width) + be32(height) + be32(0) + be32(0) + hex("00 01") + g4;
  const std::string region = be32(2) + hex("26 00 01") + be32(static_cast<uint32_t>(region_data.size())) + region_data;

  test::PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /XObject << /Im1 5 0 R >> >> >>");
  b.set(4, test::PdfBuilder::stream("", "q 100 0 0 100 0 0 cm /Im1 Do Q"));
  b.set(5, test::PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 2600 /Height 5154 /BitsPerComponent 1 "
                                    "/ImageMask true /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 6 0 R >>",
                                    page_info + region));
  b.set(6, test::PdfBuilder::stream("", globals + "\n\n"));
  auto doc = open_bytes(b.build());
  ASSERT_TRUE(doc);
  const std::string dir = test::fresh_dir("readers_jbig2");
  auto pages = high_level::extract_pages_with_images_with_document(*doc, ExtractOptions::make_default(), dir);
  ASSERT_TRUE(pages.ok()) << pages.error().to_string();
  ASSERT_EQ(test::files_in(dir), std::set<std::string>{"Im1_1.jb2"});

  const std::string pbm = dir + "/decoded.pbm";
  ASSERT_EQ(std::system(("jbig2dec -t pbm -o " + pbm + " " + dir + "/Im1_1.jb2 >/dev/null 2>&1").c_str()), 0);
  const std::string decoded = test::read_text_file(pbm);
  const std::string header = "P4\n2600 5154\n";
  ASSERT_EQ(decoded.substr(0, header.size()), header);
  EXPECT_TRUE(decoded.substr(header.size()) == bitmap) << "the decoded bitmap differs from the fixture";
}

}  // namespace
}  // namespace vostrel
