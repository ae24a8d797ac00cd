/*
 * Segments written out byte by byte go through the reader, and the fields, the re-encoded bytes or
 * the whole written file are compared with what is expected. read_segments and write_file wrap the
 * two classes, and cat joins the pieces of input and output. Input that breaks off is no error:
 * the reader returns the segments completed before that point. The last test hands a written file
 * to the external jbig2dec program and compares the picture it draws.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codec/jbig2_stream_reader.h"
#include "codec/jbig2_stream_writer.h"
#include "codec_test_support.h"

namespace vostrel {
namespace {

// The writer is expected to put these same 13 bytes first whatever the segments are, even when
// there are none.
const Bytes kFileHeader = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};

std::vector<Jbig2Segment> read_segments(const Bytes& data) {
  ByteCursor cursor(data);
  return Jbig2StreamReader(cursor).get_segments().value();
}

// The buffer starts empty, so the count the writer returns must equal the buffer's final size.
Bytes write_file(const std::vector<Jbig2Segment>& segments, bool fix_last_page) {
  Bytes out;
  const size_t n = Jbig2StreamWriter(out).write_file(segments, fix_last_page).value();
  EXPECT_EQ(n, out.size());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Segment headers as stored: number, flags, retention, referred-to numbers,
// page association, data length, data.
const Bytes kPageInfo = {0, 0, 0, 0, 0x30, 0x00, 0x01, 0, 0, 0, 3, 0xAA, 0xBB, 0xCC};
// 0x26 is type 38. The top three bits of 0x20 hold the referred-to count, 1, and its low five bits
// are the retention flags, all clear. The number 0x00 then takes one byte, before the page and the
// length.
const Bytes kRegion = {0, 0, 0, 1, 0x26, 0x20, 0x00, 0x01, 0, 0, 0, 2, 0x11, 0x22};  // refers to segment 0
const Bytes kEndOfPage = {0, 0, 0, 2, 0x31, 0x00, 0x01, 0, 0, 0, 0};

TEST(Jbig2Reader, ReadsSegmentFields) {
  const auto segs = read_segments(cat({kPageInfo, kRegion}));
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].number, 0u);
  EXPECT_EQ(segs[0].flags.seg_type, 48);
  EXPECT_EQ(segs[0].page_assoc, 1u);
  EXPECT_EQ(segs[0].data_length, 3u);
  EXPECT_EQ(segs[0].raw_data, (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(segs[1].flags.seg_type, kJbig2ImmediateGenericRegion);
  EXPECT_EQ(segs[1].retention_flags.ref_count, 1u);
  // The short form has room for five flags, and all five are returned even though only one segment
  // is referred to.
  EXPECT_EQ(segs[1].retention_flags.retain_segments, (std::vector<bool>{false, false, false, false, false}));
  EXPECT_EQ(segs[1].retention_flags.ref_segments, std::vector<uint32_t>{0});

  // 0xC7 is 1100 0111: bit 7 is deferred, bit 6 asks for a four-byte page association, and the low
  // six bits give type 7. In 0x05 the count is 0 and retention bits 0 and 2 are set.
  const auto other = read_segments({0, 0, 0, 9, 0xC7, 0x05, 0, 0, 0, 1, 0, 0, 0, 0});
  ASSERT_EQ(other.size(), 1u);
  const Jbig2Segment& flags = other[0];
  EXPECT_TRUE(flags.flags.deferred);
  EXPECT_TRUE(flags.flags.page_assoc_long);
  EXPECT_EQ(flags.flags.seg_type, 7);
  EXPECT_EQ(flags.retention_flags.retain_segments, (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(flags.page_assoc, 1u);
}

TEST(Jbig2Reader, StopsAtTheFirstIncompleteSegment) {
  struct Case {
    const char* what;
    Bytes tail;
  };
  // Each tail ends inside a different field. For instance, 0x60 announces three referred-to
  // numbers and one is there; 0x70 asks for a four-byte page and three bytes are left; a long-form
  // count of 0x20 needs ceil(33 / 8) = 5 retention bytes and none follow.
  const Case cases[] = {
      {"data longer than what remains", {0, 0, 0, 5, 0x30, 0x00, 0x01, 0, 0, 0, 3, 0xAA, 0xBB}},
      {"header cut short", {0, 0, 0, 5, 0x30, 0x00}},
      {"referred-to numbers cut short", {0, 0, 0, 5, 0x30, 0x60, 0x01}},
      {"page association cut short", {0, 0, 0, 5, 0x70, 0x00, 0x00, 0x00, 0x01}},
      {"data length cut short", {0, 0, 0, 5, 0x30, 0x00, 0x01, 0, 0}},
      {"long-form retention bytes missing", {0, 0, 0, 5, 0x30, 0xE0, 0x00, 0x00, 0x20}},
  };
  for (const Case& c : cases) {
    const auto segs = read_segments(cat({kPageInfo, c.tail}));
    // The complete page segment in front must survive, and the broken one must leave no partial
    // entry behind it.
    ASSERT_EQ(segs.size(), 1u) << c.what;
    EXPECT_EQ(segs[0].number, 0u) << c.what;
  }
  EXPECT_TRUE(read_segments({}).empty());
  // Whatever follows a segment that cannot be read is not looked at.
  const Bytes open_region = {0, 0, 0, 5, 0x26, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
  // The end-of-page segment is complete, so a count of 2 would mean that the reader had skipped
  // the unreadable region and gone on.
  EXPECT_EQ(read_segments(cat({kPageInfo, open_region, kEndOfPage})).size(), 1u);
}

// Unlike an immediate generic region, a segment of another type with length 0xFFFFFFFF is kept
// with empty data, and reading goes on right after its header. The writer must store the marker
// again, not a length of 0.
TEST(Jbig2Reader, UnknownLengthOfOtherTypesReadsNoData) {
  const Bytes open_length = {0, 0, 0, 1, 0x30, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto segs = read_segments(cat({open_length, kEndOfPage}));
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].data_length, kJbig2UnknownLength);
  EXPECT_TRUE(segs[0].raw_data.empty());
  EXPECT_EQ(segs[1].flags.seg_type, kJbig2EndOfPage);
  EXPECT_EQ(write_file(segs, false), cat({kFileHeader, open_length, kEndOfPage, {0, 0, 0, 3, 0x33, 0, 0, 0, 0, 0, 0}}));
}

// Referred-to segment numbers take 1, 2 or 4 bytes by the segment's own number.
TEST(Jbig2Reader, ReferredToNumberWidthFollowsTheSegmentNumber) {
  struct Case {
    uint32_t number;
    Bytes refs;  // two referred-to numbers, 7 and 200, as stored
  };
  // The rows sit on both sides of the limits: numbers up to 256 use one byte per reference, up to
  // 65536 two, and above that four.
  const Case cases[] = {
      {256, {7, 200}},
      {257, {0, 7, 0, 200}},
      {300, {0, 7, 0, 200}},
      {65536, {0, 7, 0, 200}},
      {65537, {0, 0, 0, 7, 0, 0, 0, 200}},
  };
  for (const Case& c : cases) {
    // 0x40 is a count of 2 in the top three bits with no retention flag set. The segment's number
    // is stored high byte first.
    const Bytes seg = cat({{static_cast<uint8_t>(c.number >> 24), static_cast<uint8_t>(c.number >> 16),
                            static_cast<uint8_t>(c.number >> 8), static_cast<uint8_t>(c.number), 0x00, 0x40},
                           c.refs,
                           {0x01, 0, 0, 0, 0}});
    const auto segs = read_segments(seg);
    ASSERT_EQ(segs.size(), 1u) << c.number;
    EXPECT_EQ(segs[0].retention_flags.ref_segments, (std::vector<uint32_t>{7, 200})) << c.number;
    // Encoding must choose the same width from the segment's number, as the segment read back
    // holds plain 32-bit values.
    EXPECT_EQ(Jbig2StreamWriter::encode_segment(segs[0]), seg) << c.number;
  }
}

TEST(Jbig2Retention, LongFormAndCountsOfFiveOrMore) {
  // Long form: count 9, then ceil(10 / 8) = 2 retention bytes, bit 0 first.
  const Bytes long_form = {0, 0, 0, 20, 0x00, 0xE0, 0x00, 0x00, 0x09, 0x05, 0x01,
                           1, 2, 3, 4, 5, 6, 7, 8, 9, 0x01, 0, 0, 0, 0};
  // The top three bits of 0xE0 mark the long form, and the remaining 29 bits of the four bytes
  // hold the count. One retention bit belongs to the segment itself, hence 10 bits for 9
  // references.
  auto segs = read_segments(long_form);
  ASSERT_EQ(segs.size(), 1u);
  const auto& r = segs[0].retention_flags;
  EXPECT_EQ(r.ref_count, 9u);
  // Flags are kept for whole bytes, so two bytes give 16 entries although 10 are in use. 0x05 sets
  // entries 0 and 2, and 0x01 in the second byte sets entry 8.
  ASSERT_EQ(r.retain_segments.size(), 16u);
  EXPECT_TRUE(r.retain_segments[0]);
  EXPECT_TRUE(r.retain_segments[2]);
  EXPECT_TRUE(r.retain_segments[8]);
  EXPECT_FALSE(r.retain_segments[1]);
  EXPECT_EQ(r.ref_segments, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Jbig2StreamWriter::encode_segment(segs[0]), long_form);

  // A short-form count of 6 is read; the writer uses the long form for it.
  const Bytes short_six = {0, 0, 0, 20, 0x00, 0xC3, 1, 2, 3, 4, 5, 6, 0x01, 0, 0, 0, 0};
  segs = read_segments(short_six);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].retention_flags.ref_count, 6u);
  // 0xC3 is count 6 with flags 0 and 1. The long form needs 6 + 1 = 7 bits, so one retention byte,
  // 0x03, follows the four count bytes and the segment grows by four bytes.
  EXPECT_EQ(Jbig2StreamWriter::encode_segment(segs[0]),
            (Bytes{0, 0, 0, 20, 0x00, 0xE0, 0, 0, 6, 0x03, 1, 2, 3, 4, 5, 6, 0x01, 0, 0, 0, 0}));
}

// 12 bytes that announce 2^29 - 1 referred-to segments: nothing is reserved
// for them before the bytes are seen to be there.
TEST(Jbig2Retention, HugeAnnouncedCountsAllocateNothing) {
  // This count would need 2^29 / 8 = 2^26 retention bytes, and only three bytes follow it.
  EXPECT_TRUE(read_segments({0, 0, 0, 1, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}).empty());
  // Retention bytes present (one) but the referred-to numbers are not.
  EXPECT_TRUE(read_segments({0, 0, 0, 1, 0x30, 0xE0, 0x00, 0x00, 0x07, 0x00, 0x01, 0x02}).empty());
}

TEST(Jbig2Writer, PageAssociationAbove255ForcesTheLongForm) {
  Jbig2Segment s;
  s.number = 3;
  s.flags.seg_type = 48;
  s.page_assoc = 256;
  // The test never sets page_assoc_long; the writer adds 0x40 to the type byte 0x30 because 256
  // does not fit in one byte.
  EXPECT_EQ(Jbig2StreamWriter::encode_segment(s), (Bytes{0, 0, 0, 3, 0x70, 0x00, 0, 0, 1, 0, 0, 0, 0, 0}));
  s.page_assoc = 255;
  EXPECT_EQ(Jbig2StreamWriter::encode_segment(s), (Bytes{0, 0, 0, 3, 0x30, 0x00, 0xFF, 0, 0, 0, 0}));
  // new_eop applies the same limit when it builds the segment, so the flag is already right before
  // any encoding.
  EXPECT_TRUE(Jbig2Segment::new_eop(256, 1).flags.page_assoc_long);
  EXPECT_FALSE(Jbig2Segment::new_eop(255, 1).flags.page_assoc_long);
}

// The end-of-file segment is numbered from the last segment's number. With fix_last_page a number
// is set aside for an end-of-page segment even if none is written: after segments 0 to 2 with the
// page closed, the end-of-file segment gets 4, and an empty list gives 2 instead of 1. An
// end-of-file segment in the input is copied like the others and another one follows it.
TEST(Jbig2Writer, ClosingSegmentsAndTheirNumbers) {
  const Bytes eop_page1_num2 = {0, 0, 0, 2, 0x31, 0x00, 0x01, 0, 0, 0, 0};
  auto eof = [](uint8_t n) { return Bytes{0, 0, 0, n, 0x33, 0x00, 0x00, 0, 0, 0, 0}; };
  const Bytes eof_in_input = {0, 0, 0, 3, 0x33, 0x00, 0x00, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes input;
    bool fix_last_page;
    Bytes after_header;
  };
  const Case cases[] = {
      {"no segments", {}, false, eof(1)},
      {"no segments, fixed", {}, true, eof(2)},
      {"open page", cat({kPageInfo, kRegion}), false, cat({kPageInfo, kRegion, eof(2)})},
      {"open page, fixed", cat({kPageInfo, kRegion}), true, cat({kPageInfo, kRegion, eop_page1_num2, eof(3)})},
      {"closed page, fixed", cat({kPageInfo, kRegion, kEndOfPage}), true, cat({kPageInfo, kRegion, kEndOfPage, eof(4)})},
      {"an end-of-file segment already there", cat({kPageInfo, kEndOfPage, eof_in_input}), false,
       cat({kPageInfo, kEndOfPage, eof_in_input, eof(4)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_file(read_segments(c.input), c.fix_last_page), cat({kFileHeader, c.after_header})) << c.what;
  }
}

// A file written from embedded segments opens in jbig2dec: a 16 x 2 page
// holding one MMR-coded (Group 4) region, its end-of-page segment added by
// the writer.
TEST(Jbig2Writer, FileOpensInJbig2dec) {
  // A non-zero status from the shell means the program was not found, so the test is skipped and
  // does not fail.
  if (std::system("command -v jbig2dec >/dev/null 2>&1") != 0) GTEST_SKIP() << "jbig2dec not installed";
  const Bytes page_info = {0, 0, 0, 0, 0x30, 0x00, 0x01, 0, 0, 0, 19,
                           0, 0, 0, 16, 0, 0, 0, 2,  // width, height
                           0, 0, 0, 0, 0, 0, 0, 0,   // resolution unknown
                           0x00, 0x00, 0x00};        // flags, no striping
  // Region info (16 x 2 at 0, 0), generic region flags: MMR. Line 0: white 4,
  // black 8 (horizontal mode), V0; line 1: V0 three times, the same pixels.
  const Bytes region_data = cat({{0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01},
                                 test::bits_to_bytes("001 1011 000101 1  1 1 1")});
  // The length is taken from the data: 18 header bytes and 17 code bits packed into 3 bytes make
  // 21. It is stored through a single byte, so the region data must stay below 256 bytes.
  const Bytes region =
      cat({{0, 0, 0, 1, 0x26, 0x00, 0x01, 0, 0, 0, static_cast<uint8_t>(region_data.size())}, region_data});
  // The input ends with the region, segment 1, so passing true makes the writer add end-of-page
  // segment 2 and end-of-file segment 3.
  const Bytes file = write_file(read_segments(cat({page_info, region})), true);
  const std::string dir = VOSTREL_TEST_TMP_DIR;
  const std::string in = dir + "/codec_jbig2.jb2", out = dir + "/codec_jbig2.pbm";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before jbig2dec opens it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
  ASSERT_EQ(std::system(("jbig2dec -t pbm -o " + out + " " + in + " >/dev/null 2>&1").c_str()), 0);
  std::ifstream pbm(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(pbm)), std::istreambuf_iterator<char>());
  // In a binary PBM a 1 bit is black, so 4 white, 8 black and 4 white pixels pack to 0x0F 0xF0,
  // once for each of the two rows.
  EXPECT_EQ(text, std::string("P4\n16 2\n") + "\x0F\xF0\x0F\xF0");
}

}  // namespace
}  // namespace vostrel
