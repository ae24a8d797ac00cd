/*
 * Serialises a file header and segments into a byte buffer, with multi-byte numbers most
 * significant byte first. Whole files are appended to the caller's buffer and single segments go
 * to a fresh one, both through the same segment encoder. While copying segments, the file writer
 * tracks whether a page is still open, which decides if an end-of-page segment goes before the
 * end-of-file one.
 */
#include "codec/jbig2_stream_writer.h"

namespace vostrel {
namespace {

constexpr uint8_t kFileId[] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kSequentialKnownPages = 0x01;
constexpr uint32_t kPageCount = 1;
// Counts from this on need the long form of the retention field.
constexpr uint32_t kFirstLongFormCount = 5;
constexpr uint32_t kLongFormMark = 0xE0000000;
constexpr uint32_t kMaxRefCount = 0x1FFFFFFF;
constexpr size_t kShortFormBits = 5;

// Writes the low n bytes of v: 0x0102 with n = 2 gives 01 02. Higher bytes are lost, so n must
// suit the value.
void put_be(Bytes& out, uint32_t v, size_t n) {
  for (size_t i = n; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A flag list shorter than the field reads as not retained.
bool retained(const std::vector<bool>& flags, size_t i) { return i < flags.size() && flags[i]; }

}  // namespace

void Jbig2StreamWriter::append_segment(Bytes& out, const Jbig2Segment& seg) {
  const Jbig2RetentionFlags& r = seg.retention_flags;
  // A page above 255 forces the long form even when the flag is not set, since one byte would cut
  // the number off.
  const bool long_page = seg.flags.page_assoc_long || seg.page_assoc > 255;
  put_be(out, seg.number, 4);
  out.push_back(static_cast<uint8_t>((seg.flags.deferred ? 0x80 : 0) | (long_page ? 0x40 : 0) |
                                     (seg.flags.seg_type & 0x3F)));
  if (r.ref_count < kFirstLongFormCount) {
    // A count of at most 4 fits the top three bits: 3 gives 0x60, leaving the low five for
    // retention flags.
    uint8_t b = static_cast<uint8_t>(r.ref_count << 5);
    for (size_t i = 0; i < kShortFormBits; ++i)
      if (retained(r.retain_segments, i)) b |= static_cast<uint8_t>(1u << i);
    out.push_back(b);
  } else {
    // The field holds 29 bits; the count and its retention bytes agree.
    const uint32_t count = r.ref_count & kMaxRefCount;
    put_be(out, kLongFormMark | count, 4);
    const size_t nbytes = (size_t{count} + 8) / 8;
    for (size_t j = 0; j < nbytes; ++j) {
      uint8_t b = 0;
      for (size_t k = 0; k < 8; ++k)
        if (retained(r.retain_segments, 8 * j + k)) b |= static_cast<uint8_t>(1u << k);
      out.push_back(b);
    }
  }
  const size_t ref_size = Jbig2Segment::ref_number_size(seg.number);
  // The header announced ref_count, but this writes what the list holds, so the two must agree for
  // a reader to find the next field. The same goes for data_length and raw_data.
  for (uint32_t ref : r.ref_segments) put_be(out, ref, ref_size);
  if (long_page) put_be(out, seg.page_assoc, 4);
  else out.push_back(static_cast<uint8_t>(seg.page_assoc));
  put_be(out, seg.data_length, 4);
  out.insert(out.end(), seg.raw_data.begin(), seg.raw_data.end());
}

Bytes Jbig2StreamWriter::encode_segment(const Jbig2Segment& seg) {
  Bytes out;
  append_segment(out, seg);
  return out;
}

Result<size_t> Jbig2StreamWriter::write_file(std::span<const Jbig2Segment> segments, bool fix_last_page) {
  const size_t start = out_.size();
  out_.insert(out_.end(), std::begin(kFileId), std::end(kFileId));
  out_.push_back(kSequentialKnownPages);
  put_be(out_, kPageCount, 4);

  bool page_open = false;
  uint32_t current_page = 0;
  for (const Jbig2Segment& seg : segments) {
    append_segment(out_, seg);
    if (seg.flags.seg_type == kJbig2EndOfPage) {
      page_open = false;
    } else if (seg.page_assoc != 0) {
      // Segments with page 0 belong to no page and leave the state as it is.
      page_open = true;
      current_page = seg.page_assoc;
    }
  }
  const uint32_t last = segments.empty() ? 0 : segments.back().number;
  if (fix_last_page && page_open) {
    append_segment(out_, Jbig2Segment::new_eop(current_page, last + 1));
  }
  // The number depends on the flag alone, not on whether a page was closed: after a last segment 7
  // it is 9 with the flag and 8 without.
  append_segment(out_, Jbig2Segment::new_eof(last + 1 + (fix_last_page ? 1 : 0)));
  return out_.size() - start;
}

}  // namespace vostrel
