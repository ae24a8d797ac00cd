/*
 * Checks which kind of file the image writer makes of an image stream, under which name and with
 * which bytes. Most tests turn a row of a table into a stream, export it to a temporary directory
 * and compare the returned file name together with the file's contents. The choice between .jpg,
 * .jp2, .jb2, .bmp and .bin follows from the filters, the image size, the bit depth and the colour
 * space. Numbering belongs to the writer, so a table case gets a fresh one and its file is number
 * 1, while the tests of numbering, links and JBIG2 keep one writer over several exports.
 */
#include "image/image_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/jbig2_stream_reader.h"
#include "codec/jbig2_stream_writer.h"
#include "image_test_support.h"
#include "support/image_files.h"
#include "support/zlib_compress.h"

namespace vostrel {
namespace {

using test::bytes_of;
using test::hex;
using test::stream_of;
using Size = ImageWriter::SrcSize;

// Uses EXPECT because the fatal ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::shared_ptr<ImageWriter> writer_in(const std::string& dir) {
  auto w = ImageWriter::create(dir);
  EXPECT_TRUE(w.ok()) << w.error().to_string();
  return w.ok() ? *w : nullptr;
}

// The arguments of one export. The dictionary is PDF text, data holds the bytes as stored (still
// encoded by any filter named there), and colorspace lists names only; a resolved colour space is
// passed separately where a test needs one.
struct Export {
  std::string dict;
  std::string data;
  Size srcsize;
  int32_t bits;
  std::vector<std::string> colorspace;
};

// Exports into a fresh writer; gives "file name: contents" or "error: text".
std::string run(const std::string& dir, const Export& e, const std::string& name = "Im1") {
  // A new writer restarts the counter, so successive cases in one directory reuse the name ending
  // in _1 and replace the file of the case before.
  auto w = writer_in(dir);
  const PDFStream s = stream_of(e.dict, e.data);
  auto r = w->export_image(name, s, e.srcsize, e.bits, e.colorspace);
  // Errors come back as text, so a table comparison shows the message instead of stopping the
  // test.
  if (!r.ok()) return "error: " + r.error().text();
  return *r + ": " + test::read_text_file(dir + "/" + *r);
}

// The 62-byte (0x3E) file for a red and a blue pixel: 54 bytes (0x36) of headers, then one row.
// The pixels are stored blue first, so red is 00 00 FF, and the 6 bytes of the row are padded to
// 8.
std::string bmp_rgb_2x1() {
  return hex(
      "42 4D 3E 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 02 00 00 00 01 00 00 00 01 00 18 00 00 00 00 00 08 00 00 00 "
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "00 00 FF FF 00 00 00 00");
}

TEST(ExportImage, EachDecisionWritesItsKindOfFile) {
  const std::string dir = test::fresh_dir("export_decisions");
  const Size s2x1{2, 1};
  const std::string rgb = hex("FF 00 00 00 00 FF");
  // Not a decodable JPEG: the case passes only if the bytes are copied without being parsed.
  const std::string jpeg = hex("FF D8 FF E0 00 10") + "JFIF-ish";
  struct Case {
    const char* what;
    Export e;
    // The file name and full contents, or an empty string where checking the .bmp name is enough.
    std::string expected;
  };
  const Case cases[] = {
      {"JPEG as stored", {"<< /Filter /DCTDecode >>", jpeg, s2x1, 8, {"DeviceRGB"}}, "Im1_1.jpg: " + jpeg},
      {"JPEG under ASCII85", {"<< /Filter [/ASCII85Decode /DCTDecode] >>", "<~BP@~>", s2x1, 8, {}}, "Im1_1.jpg: hi"},
      {"JPEG 2000", {"<< /Filter /JPXDecode >>", "jp2 bytes", {std::nullopt, 1}, 8, {}}, "Im1_1.jp2: jp2 bytes"},
      {"RGB samples", {"<< >>", rgb, s2x1, 8, {"DeviceRGB"}}, "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"RGB samples, deflated", {"<< /Filter /FlateDecode >>", test::zlib_compress(rgb), s2x1, 8, {"rgb"}},
       "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"RGB named beside Indexed", {"<< >>", rgb, s2x1, 8, {"Indexed", "DeviceRGB"}}, "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"CMYK samples", {"<< >>", "abcdefgh", s2x1, 8, {"DeviceCMYK"}}, "Im1_1.bin: abcdefgh"},
      {"no colour space", {"<< /Filter /AHx >>", "6162>", s2x1, 8, {}}, "Im1_1.bin: ab"},
      {"4-bit samples", {"<< >>", "ab", s2x1, 4, {"DeviceGray"}}, "Im1_1.bin: ab"},
      {"no size", {"<< /Filter /AHx >>", "6162>", {std::nullopt, std::nullopt}, 8, {"DeviceGray"}},
       "Im1_1.bin: ab"},
      {"zero width", {"<< >>", "ab", {0, 1}, 8, {"DeviceGray"}}, "Im1_1.bin: ab"},
      {"negative height", {"<< >>", "ab", {1, -2}, 1, {}}, "Im1_1.bin: ab"},
      {"grey samples, abbreviated name", {"<< >>", "\x7f", {1, 1}, 8, {"G"}}, ""},
      {"a filter that is not decoded", {"<< /Filter /CCITTFaxDecode >>", "fax", {8, 1}, 1, {}}, ""},
  };
  for (const Case& c : cases) {
    const std::string out = run(dir, c.e);
    // 11 is the length of "Im1_1.bmp: ". Taking substr from 0 also works on a shorter string, so
    // an unexpected result fails the comparison instead of throwing.
    if (c.expected.empty()) {
      EXPECT_EQ(out.substr(0, 11), "Im1_1.bmp: ") << c.what;
    } else {
      EXPECT_EQ(out, c.expected) << c.what;
    }
  }
}

TEST(ExportImage, FileNamesAndNumbering) {
  const std::string dir = test::fresh_dir("export_names");
  const Export jpeg{"<< /Filter /DCT >>", "x", {1, 1}, 8, {}};
  // Space and slash each become an underscore. The name is cut at 14 characters to leave out the
  // BMP contents.
  EXPECT_EQ(run(dir, {"<< >>", "\xff", {1, 1}, 1, {}}, "Im 1/a").substr(0, 14), "Im_1_a_1.bmp: ");
  EXPECT_EQ(run(dir, jpeg, "\xc3\xa9"), "__1.jpg: x");  // one character, two bytes
  // An empty name is replaced by "image", so the file name does not begin with the separator.
  EXPECT_EQ(run(dir, jpeg, ""), "image_1.jpg: x");
  // Each of the six characters in "../../" is replaced, dots included, so the name cannot climb
  // out of the output directory.
  EXPECT_EQ(run(dir, jpeg, "../../etc"), "______etc_1.jpg: x");

  // One counter for every kind of file; a failed write still takes its number.
  auto w = writer_in(dir);
  const PDFStream s = stream_of("<< /Filter /DCT >>", "x");
  EXPECT_EQ(*w->export_image("A", s, {1, 1}, 8, {}), "A_1.jpg");
  std::filesystem::create_directory(dir + "/A_2.jpg");  // in the way of the next file
  auto failed = w->export_image("A", s, {1, 1}, 8, {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), PdfError::Kind::Io);
  // The failed export used up number 2, and a BMP continues the sequence that the JPEGs began.
  EXPECT_EQ(*w->export_image("A", stream_of("<< >>", "ab"), {2, 1}, 8, {"DeviceGray"}), "A_3.bmp");
  // seq() is the last number given out, failures included.
  EXPECT_EQ(w->seq(), 3u);
  // A new writer starts again at 1.
  EXPECT_EQ(*writer_in(dir)->export_image("A", s, {1, 1}, 8, {}), "A_1.jpg");
}

TEST(ExportImage, OutputDirectory) {
  const std::string base = test::fresh_dir("export_dirs");
  // Neither "one" nor "one/two" exists yet, so create() has to make the parents as well.
  auto deep = ImageWriter::create(base + "/one/two");
  ASSERT_TRUE(deep.ok());
  EXPECT_TRUE(std::filesystem::is_directory(base + "/one/two"));
  EXPECT_TRUE(ImageWriter::create(base + "/one/two").ok());  // existing is fine
  test::write_text_file(base + "/file", "x");
  // A regular file in the place of the directory, or of one of its parents, is reported by
  // create() itself, before any image is exported.
  for (const std::string& p : {base + "/file", base + "/file/below"}) {
    auto bad = ImageWriter::create(p);
    ASSERT_FALSE(bad.ok()) << p;
    EXPECT_EQ(bad.error().kind(), PdfError::Kind::Io) << p;
  }
}

// The expected size bounds decoding: exactly the size (plus a type byte per
// row under a row predictor) is an image; more is written as ".bin" of all
// the decoded bytes.
TEST(ExportImage, DecodedSizeIsCappedByTheImageSize) {
  const std::string dir = test::fresh_dir("export_cap");
  // Six bytes are exactly a 3 x 2 grey image at 8 bits; grey7 decodes to one byte more.
  const std::string grey6 = test::zlib_compress("abcdef");
  const std::string grey7 = test::zlib_compress("abcdefg");
  // Two rows, each a type byte 00 followed by three samples: 8 bytes decoded, but 6 once the
  // predictor has removed the type bytes.
  const std::string rows = test::zlib_compress(hex("00 61 62 63 00 64 65 66"));
  struct Case {
    const char* what;
    Export e;
    // Only the start of the result is compared. BMP cases give just the file name, while .bin
    // cases go on with all the decoded bytes, including those past the expected size. For example,
    // 9 x 2 at 1 bit needs 2 bytes a row, 4 in all, so 5 bytes make a .bin.
    std::string expected_prefix;
  };
  const Case cases[] = {
      {"exact", {"<< /Filter /FlateDecode >>", grey6, {3, 2}, 8, {"DeviceGray"}}, "Im1_1.bmp"},
      {"one more", {"<< /Filter /FlateDecode >>", grey7, {3, 2}, 8, {"DeviceGray"}}, "Im1_1.bin: abcdefg"},
      {"RGB data under a grey-sized name list", {"<< /Filter /Fl >>", test::zlib_compress(std::string(18, 'x')),
                                                 {3, 2}, 8, {"ICCBased"}},
       "Im1_1.bin: " + std::string(18, 'x')},
      {"predictor rows add a byte each", {"<< /Filter /Fl /DecodeParms << /Predictor 10 /Columns 3 >> >>", rows,
                                           {3, 2}, 8, {"DeviceGray"}},
       "Im1_1.bmp"},
      {"a JPEG is its own size", {"<< /Filter [/Fl /DCTDecode] >>", grey7, {3, 2}, 8, {"DeviceGray"}},
       "Im1_1.jpg: abcdefg"},
      {"1-bit rows round up to bytes", {"<< /Filter /AHx >>", "0102 0304 05>", {9, 2}, 1, {}},
       "Im1_1.bin: " + hex("01 02 03 04 05")},
      // The cap holds for the chain's output, not for the layers before it.
      {"an ASCII layer may be longer", {"<< /Filter [/AHx /Fl] >>", "", {3, 2}, 8, {"DeviceGray"}}, "Im1_1.bmp"},
  };
  for (const Case& c : cases) {
    Export e = c.e;
    // Empty data marks the case whose hex layer is built here: grey6 spelled in hex digits, twice
    // as long as the deflated bytes it carries.
    if (e.data.empty()) {
      // Read as unsigned so that bytes of 0x80 and above give digit indexes from 0 to 15 and not
      // negative ones.
      for (unsigned char ch : grey6) {
        const char* digits = "0123456789abcdef";
        e.data += {digits[ch >> 4], digits[ch & 15]};
      }
      // The end marker of ASCIIHex data.
      e.data += ">";
    }
    EXPECT_EQ(run(dir, e).substr(0, c.expected_prefix.size()), c.expected_prefix) << c.what;
  }
}

// 0x10000000 bytes is the most an image may be expected to hold. At that
// size a tiny stream is decoded (and writes a small file); one byte more and
// the stream's stored bytes are written as they are.
TEST(ExportImage, ImagesExpectedAboveTheLimitAreNotDecoded) {
  const std::string dir = test::fresh_dir("export_limit");
  // 100 bytes fill only part of the first 16384-byte row, so the decoded result stays small
  // however large the declared image is.
  const std::string tiny = test::zlib_compress(std::string(100, '\x22'));
  // 16384 x 16384 grey = 0x10000000; 17 x 15790321 = 0x10000001.
  std::string at_limit = run(dir, {"<< /Filter /FlateDecode >>", tiny, {16384, 16384}, 8, {"DeviceGray"}});
  EXPECT_EQ(at_limit.substr(0, 11), "Im1_1.bmp: ");
  // 11 characters of name, 54 bytes of headers, a palette of 256 * 4 = 1024 bytes, and the one
  // row.
  EXPECT_EQ(at_limit.size(), 11u + 1078u + 16384u);  // one row reached
  EXPECT_EQ(run(dir, {"<< /Filter /FlateDecode >>", tiny, {17, 15790321}, 8, {"DeviceGray"}}),
            "Im1_1.bin: " + tiny);
  // Too large but stored as JPEG: still decoded and written as JPEG.
  EXPECT_EQ(run(dir, {"<< /Filter [/AHx /DCTDecode] >>", "6A>", {17, 15790321}, 8, {"DeviceGray"}}),
            "Im1_1.jpg: j");
  // Sizes whose product leaves 32 bits (and even 64) are too large, not wrapped.
  EXPECT_EQ(run(dir, {"<< /Filter /FlateDecode >>", tiny, {65536, 65536}, 8, {"DeviceGray"}}),
            "Im1_1.bin: " + tiny);
  // Four components make this (2^31 - 1)^2 * 4 = 2^64 - 2^34 + 4 bytes. As a signed 64-bit number
  // that would be negative and would pass a plain test against the limit.
  EXPECT_EQ(run(dir, {"<< /Filter /FlateDecode >>", tiny, {INT32_MAX, INT32_MAX}, 8, {"DeviceCMYK"}}),
            "Im1_1.bin: " + tiny);
}

// Tiny streams that declare huge images stop at the cap instead of inflating
// everything they hold; what they hold beyond it is written as ".bin" up to
// 32 times the image's size, and past that as stored.
TEST(ExportImage, SmallStreamsDeclaringHugeImagesStopAtTheCap) {
  const std::string dir = test::fresh_dir("export_bombs");
  std::string rl;
  // In RunLength data a length byte of 0x81 (129) repeats the next byte 257 - 129 = 128 times, so
  // 40000 stored bytes stand for 2560000 zeros.
  for (int i = 0; i < 20000; ++i) rl += hex("81 00");
  struct Case {
    const char* dict;
    std::string data;
  };
  // Each stream decodes to more than 2000000 zero bytes. That is over the 1000000 of the first
  // image size below but within 32 times it, and far over 32 times the 10000 of the second.
  const Case cases[] = {
      {"<< /Filter /FlateDecode >>", test::zlib_compress(std::string(2u << 20, '\0'), 9)},
      {"<< /Filter /RunLengthDecode >>", rl},
      {"<< /Filter /LZWDecode >>", test::lzw_zero_bomb(3000)},
  };
  for (const Case& c : cases) {
    // Guards the premise of the test: the stored data must be small next to what it decodes to.
    EXPECT_LT(c.data.size(), 50000u) << c.dict;
    const std::string big = run(dir, {c.dict, c.data, {1000, 1000}, 8, {"DeviceGray"}});
    EXPECT_EQ(big.substr(0, 11), "Im1_1.bin: ") << c.dict;
    EXPECT_GT(big.size(), 11u + 1000000u) << c.dict;
    // Everything after the 11-character name prefix must be zeros, which shows decoded output and
    // not the stored stream.
    EXPECT_EQ(big.find_first_not_of('\0', 11), std::string::npos) << c.dict;
    // 32 * 100 * 100 = 320000 bytes is less than any of the streams holds, so the stored bytes are
    // written unchanged.
    EXPECT_EQ(run(dir, {c.dict, c.data, {100, 100}, 8, {"DeviceGray"}}), "Im1_1.bin: " + c.data) << c.dict;
  }
}

// The resolved colour space decides components and output over the names.
TEST(ExportImage, ResolvedColourSpacesDecideTheOutput) {
  const std::string dir = test::fresh_dir("export_resolved");
  // A space whose samples are colour values themselves.
  const auto space = [](ImageColorSpace::Model model, uint32_t n) {
    ImageColorSpace cs;
    cs.model = model;
    cs.ncomponents = n;
    return cs;
  };
  // An indexed space has one component per sample, the index; base_components is the number of
  // bytes in each lookup entry. hival is the highest valid index, so two colours need hival 1.
  const auto indexed = [](ImageColorSpace::Model base, uint32_t n, int32_t hival, const std::string& lookup) {
    ImageColorSpace cs;
    cs.ncomponents = 1;
    cs.indexed = true;
    cs.base_model = base;
    cs.base_components = n;
    cs.hival = hival;
    cs.lookup = bytes_of(lookup);
    return cs;
  };
  using M = ImageColorSpace::Model;
  const std::string rgb = hex("FF 00 00 00 00 FF");
  const std::string palette = hex("FF 00 00 00 00 FF");  // 0: red, 1: blue
  struct Case {
    const char* what;
    Export e;
    // Passed beside the names in e. A default-constructed one counts as unknown and leaves the
    // decision to the names.
    ImageColorSpace cs;
    std::string expected;
  };
  // In the 1-bit case 0x40 is binary 01000000, giving indices 0 and 1. Index 7 is clamped to hival
  // 1, which is blue. With the lookup cut to FF 00, the bytes it lacks read as zero: entry 0 is
  // still red and entry 1 is black. A base that is neither RGB nor grey leaves the indices as they
  // are, in a .bin.
  const Case cases[] = {
      {"ICC with 3 components", {"<< >>", rgb, {2, 1}, 8, {"ICCBased"}}, space(M::Rgb, 3),
       "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"indexed RGB, 8 bits", {"<< >>", hex("00 01"), {2, 1}, 8, {"Indexed", "DeviceRGB"}},
       indexed(M::Rgb, 3, 1, palette), "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"indexed RGB, 1 bit", {"<< >>", hex("40"), {2, 1}, 1, {}}, indexed(M::Rgb, 3, 1, palette),
       "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"indices past hival clamp", {"<< >>", hex("00 07"), {2, 1}, 8, {}}, indexed(M::Rgb, 3, 1, palette),
       "Im1_1.bmp: " + bmp_rgb_2x1()},
      {"a short lookup gives black", {"<< >>", hex("00 01"), {2, 1}, 8, {}}, indexed(M::Rgb, 3, 1, hex("FF 00")),
       "Im1_1.bmp: " + bmp_rgb_2x1().substr(0, 54) + hex("00 00 FF 00 00 00 00 00")},
      {"indexed CMYK: the indices", {"<< >>", hex("01 00"), {2, 1}, 8, {}}, indexed(M::Other, 4, 1, "abcdefgh"),
       "Im1_1.bin: " + hex("01 00")},
      {"indexed 16 bits: the data", {"<< >>", hex("00 01 00 00"), {2, 1}, 16, {}}, indexed(M::Rgb, 3, 1, palette),
       "Im1_1.bin: " + hex("00 01 00 00")},
      {"Lab: the samples", {"<< >>", rgb, {2, 1}, 8, {}}, space(M::Other, 3), "Im1_1.bin: " + rgb},
      {"unknown falls back to the names", {"<< >>", rgb, {2, 1}, 8, {"DeviceRGB"}}, ImageColorSpace{},
       "Im1_1.bmp: " + bmp_rgb_2x1()},
  };
  for (const Case& c : cases) {
    auto w = writer_in(dir);
    const PDFStream st = stream_of(c.e.dict, c.e.data);
    auto r = w->export_image("Im1", st, c.e.srcsize, c.e.bits, c.e.colorspace, &c.cs);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().to_string();
    EXPECT_EQ(*r + ": " + test::read_text_file(dir + "/" + *r), c.expected) << c.what;
  }

  // 4-bit grey indices, rows padded to whole bytes, bottom row first.
  auto w = writer_in(dir);
  // Three grey entries. The row 01 20 unpacks to indices 0, 1 and 2 with the last four bits as
  // padding, and the third data byte lies past the single row.
  const ImageColorSpace grey = indexed(M::Gray, 1, 2, hex("10 20 30"));
  auto r = w->export_image("G", stream_of("<< >>", hex("01 20 12")), {3, 1}, 4, {}, &grey);
  ASSERT_TRUE(r.ok());
  // 1078 skips the 54 header bytes and the 1024-byte palette. The indices have become grey samples
  // of one byte each, with the row padded to 4.
  EXPECT_EQ(test::read_text_file(dir + "/" + *r).substr(1078), hex("10 20 30 00"));
}

// Files are never written through a link planted under their name, and an
// existing entry is replaced rather than written into.
TEST(ExportImage, PlantedLinksAreNeverWrittenThrough) {
  const std::string dir = test::fresh_dir("export_links");
  const std::string outside = test::fresh_dir("export_links_outside") + "/victim";
  test::write_text_file(outside, "keep");
  // The two links sit at the names the next two exports will ask for: number 1 as .bmp through
  // grey samples, number 2 as .bin because no colour space is given.
  std::filesystem::create_symlink(outside, dir + "/Im1_1.bmp");
  std::filesystem::create_hard_link(outside, dir + "/Im1_2.bin");
  auto w = writer_in(dir);
  auto linked = w->export_image("Im1", stream_of("<< >>", "ab"), {2, 1}, 8, {"DeviceGray"});
  // A symbolic link in the way is an error, and the attempt still uses up number 1.
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().kind(), PdfError::Kind::Io);
  auto replaced = w->export_image("Im1", stream_of("<< >>", "ab"), {2, 1}, 8, {});
  ASSERT_TRUE(replaced.ok());
  // The hard link shares its contents with the outside file, so writing into it would change both.
  // Replacing the directory entry changes only this name.
  EXPECT_EQ(test::read_text_file(dir + "/Im1_2.bin"), "ab");
  EXPECT_EQ(test::read_text_file(outside), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/Im1_1.bmp"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // Just the two planted names remain, so neither the failed nor the successful export leaves a
  // temporary file behind.
  EXPECT_EQ(entries, 2u);
}

TEST(ExportImage, Jbig2FilesJoinGlobalsAndImageSegments) {
  const std::string dir = test::fresh_dir("export_jbig2");
  // Segment 0 (global, page 0), then the image's segment 1 on page 1.
  const Bytes global = {0, 0, 0, 0, 0x3E, 0x00, 0x00, 0, 0, 0, 1, 0x55};
  // Four bytes of segment number, the flags, a zero reference count, page 1, a four-byte length of
  // 1, and one data byte.
  const Bytes page = {0, 0, 0, 1, 0x30, 0x00, 0x01, 0, 0, 0, 1, 0x77};
  std::string globals_data(global.begin(), global.end());
  // These line feeds follow the last global segment and belong to none. The expected file is built
  // without them, so they must not reach the output.
  globals_data += "\n\n";

  PDFDict parms;
  // The globals are attached as a stream object, since dictionary text can only refer to a stream
  // and not contain one.
  parms.emplace("JBIG2Globals", PDFObject::make_stream(stream_of("<< >>", globals_data)));
  PDFStream image = stream_of("<< /Filter /JBIG2Decode >>", std::string(page.begin(), page.end()));
  image.attrs.emplace("DecodeParms", PDFObject::make_dict(parms));

  auto w = writer_in(dir);
  auto name = w->export_image("Im1", image, {8, 8}, 1, {});
  ASSERT_TRUE(name.ok()) << name.error().to_string();
  EXPECT_EQ(*name, "Im1_1.jb2");
  Bytes expected;
  Bytes joined = global;
  joined.insert(joined.end(), page.begin(), page.end());
  ByteCursor cursor(joined);
  // The expected file comes from the same reader and writer classes, so this checks that the
  // globals go before the image's segments and the line feeds are dropped, not the JBIG2 format
  // itself.
  ASSERT_TRUE(Jbig2StreamWriter(expected).write_file(*Jbig2StreamReader(cursor).get_segments(), true).ok());
  EXPECT_EQ(test::read_text_file(dir + "/Im1_1.jb2"), std::string(expected.begin(), expected.end()));

  // Two filters naming globals.
  PDFStream twice = stream_of("<< /Filter [/JBIG2Decode /JBIG2Decode] >>", "");
  // One DecodeParms dictionary serves both filters, so each of them names the globals. The export
  // is refused for that, with an error kind distinct from a failed write.
  twice.attrs.emplace("DecodeParms", PDFObject::make_dict(parms));
  auto bad = w->export_image("Im1", twice, {8, 8}, 1, {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), PdfError::Kind::InvalidArgument);
  EXPECT_EQ(bad.error().text(),
            "There should never be more than one JBIG2Globals associated with a JBIG2 embedded image");
}

}  // namespace
}  // namespace vostrel
