#include "image/bmp_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "image_test_support.h"
#include "support/image_files.h"

namespace vostrel {
namespace {

using test::bytes_of;
using test::hex;

// File header and information header of a BMP, as hex text.
std::string headers(uint32_t file_size, uint32_t offset, int32_t width, int32_t height, int bits, uint32_t image_size,
                    uint32_t colors) {
  auto le32 = [](uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X ", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return std::string(buf);
  };
  return "42 4D " + le32(file_size) + "00 00 00 00 " + le32(offset) + le32(40) + le32(static_cast<uint32_t>(width)) +
         le32(static_cast<uint32_t>(height)) + "01 00 " + (bits == 1 ? "01 00 " : bits == 8 ? "08 00 " : "18 00 ") +
         le32(0) + le32(image_size) + le32(0) + le32(0) + le32(colors) + le32(0);
}

struct Saved {
  std::string name;
  std::string bytes;
};

Saved save(const std::string& dir, int bits, int width, int height, int bpp, const std::string& data,
           size_t* seq_out = nullptr) {
  BmpSaveArgs args;
  args.outdir = dir;
  args.name = "Im1";
  args.data = bytes_of(data);
  args.bits = bits;
  args.width = width;
  args.height = height;
  args.bytes_per_pixel = bpp;
  size_t seq = 0;
  auto r = save_bmp(seq, args);
  EXPECT_TRUE(r.ok()) << r.error().to_string();
  if (seq_out) *seq_out = seq;
  if (!r.ok()) return {};
  return {*r, test::read_text_file(dir + "/" + *r)};
}

TEST(SaveBmp, WritesTheExactLayout) {
  const std::string dir = test::fresh_dir("bmp_layout");
  std::string grey_palette;
  for (int i = 0; i < 256; ++i) grey_palette += std::string(3, static_cast<char>(i)) + '\0';
  struct Case {
    const char* what;
    int bits, width, height, bpp;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      // Red then blue: stored blue, green, red, the row padded to 8 bytes.
      {"24-bit 2 x 1", 24, 2, 1, 3, hex("FF 00 00 00 00 FF"),
       hex(headers(62, 54, 2, 1, 24, 8, 0) + "00 00 FF FF 00 00 00 00")},
      // Source rows of 2 bytes stored in rows of 4, the second row first.
      {"1-bit 10 x 2", 1, 10, 2, 1, hex("A0 40 C0 80"),
       hex(headers(70, 62, 10, 2, 1, 8, 2) + "00 00 00 00 FF FF FF 00" + "C0 80 00 00 A0 40 00 00")},
      {"8-bit 3 x 2", 8, 3, 2, 1, hex("01 02 03 04 05 06"),
       hex(headers(1086, 1078, 3, 2, 8, 8, 256)) + grey_palette + hex("04 05 06 00 01 02 03 00")},
      // More data than the image holds: the rest is not written.
      {"extra data", 8, 1, 1, 1, hex("07 08 09"), hex(headers(1082, 1078, 1, 1, 8, 4, 256)) + grey_palette + hex("07 00 00 00")},
  };
  for (const Case& c : cases) {
    const Saved s = save(dir, c.bits, c.width, c.height, c.bpp, c.data);
    EXPECT_EQ(s.name, "Im1_1.bmp") << c.what;
    EXPECT_EQ(s.bytes, c.expected) << c.what;
  }
}

// Data that stops inside the image gives a BMP of the rows it reaches, the
// last one padded with zeros, and a header of that height.
TEST(SaveBmp, ShortDataWritesTheRowsItReaches) {
  const std::string dir = test::fresh_dir("bmp_short");
  // 2 x 3 RGB: one whole row, then two bytes of the next.
  Saved s = save(dir, 24, 2, 3, 3, hex("01 02 03 04 05 06 07 08"));
  EXPECT_EQ(s.name, "Im1_1.bmp");
  EXPECT_EQ(s.bytes, hex(headers(70, 54, 2, 2, 24, 16, 0) + "00 08 07 00 00 00 00 00" + "03 02 01 06 05 04 00 00"));

  // A 16384 x 16384 grey image of 100 bytes is one short row, not 256 MiB.
  s = save(dir, 8, 16384, 16384, 1, std::string(100, '\x11'));
  EXPECT_EQ(s.bytes.size(), 1078u + 16384u);
  EXPECT_EQ(s.bytes.substr(22, 4), hex("01 00 00 00"));  // height 1

  // No row at all: the (empty) data as ".bin", still numbered.
  size_t seq = 0;
  s = save(dir, 1, 8, 8, 1, "", &seq);
  EXPECT_EQ(s.name, "Im1_1.bin");
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(s.bytes, "");
}

TEST(SaveBmp, RefusesOtherBitCounts) {
  BmpSaveArgs args;
  args.outdir = test::fresh_dir("bmp_bits");
  args.bits = 4;
  args.width = args.height = 1;
  args.data = {0};
  size_t seq = 0;
  auto r = save_bmp(seq, args);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "Invalid bits per pixel: 4");
  EXPECT_TRUE(test::files_in(args.outdir.string()).empty());
}

}  // namespace
}  // namespace vostrel
