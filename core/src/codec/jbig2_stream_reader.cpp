/*
 * Parses segments in stream order from a cursor the caller owns, moving it forward with each read.
 * One record is filled at a time, header first and then data, and the variable-length middle of
 * the header has a step of its own. A short read anywhere gives no segment, which ends the loop;
 * the cursor is not moved back.
 */
#include "codec/jbig2_stream_reader.h"

namespace vostrel {
namespace {

constexpr uint8_t kLongFormCount = 7;
constexpr uint8_t kShortFormBits = 5;

}  // namespace

Result<std::vector<Jbig2Segment>> Jbig2StreamReader::get_segments() {
  std::vector<Jbig2Segment> segments;
  while (!cursor_.at_end()) {
    auto seg = read_segment();
    if (!seg) break;
    segments.push_back(std::move(*seg));
  }
  return segments;
}

bool Jbig2StreamReader::read_retention(Jbig2Segment& seg) {
  Jbig2RetentionFlags& r = seg.retention_flags;
  uint8_t b;
  if (!cursor_.read_u8(b)) return false;
  // The top three bits are the count itself, or 7 to say that the count is in the low 29 bits of a
  // 4-byte field.
  if ((b >> 5) == kLongFormCount) {
    uint32_t low;
    if (!cursor_.read_u24(low)) return false;
    r.ref_count = (uint32_t{b} & 0x1F) << 24 | low;
    // Up to 2^29 referred-to segments: the retention bytes must be present
    // before anything is reserved for them.
    const size_t nbytes = (size_t{r.ref_count} + 8) / 8;
    // nbytes covers one bit more than the count: 8 references need 9 bits, so (8 + 8) / 8 = 2
    // bytes.
    ByteView bytes;
    if (!cursor_.read_bytes(nbytes, bytes)) return false;
    r.retain_segments.reserve(nbytes * 8);
    for (uint8_t byte : bytes)
      for (int bit = 0; bit < 8; ++bit) r.retain_segments.push_back((byte >> bit) & 1);
  } else {
    r.ref_count = b >> 5;
    for (int bit = 0; bit < kShortFormBits; ++bit) r.retain_segments.push_back((b >> bit) & 1);
  }
  // The width follows from this segment's own number, so that must be read before this point.
  const size_t width = Jbig2Segment::ref_number_size(seg.number);
  // Dividing the remaining bytes keeps the check free of overflow and bounds the reservation below
  // by data that is present.
  if (r.ref_count > cursor_.remaining() / width) return false;
  r.ref_segments.reserve(r.ref_count);
  for (uint32_t i = 0; i < r.ref_count; ++i) {
    uint32_t ref = 0;
    cursor_.read_uint(width, ref);  // cannot fail: checked above
    r.ref_segments.push_back(ref);
  }
  return true;
}

std::optional<Jbig2Segment> Jbig2StreamReader::read_segment() {
  Jbig2Segment seg;
  uint8_t flags;
  if (!cursor_.read_u32(seg.number) || !cursor_.read_u8(flags)) return std::nullopt;
  seg.flags.deferred = (flags & 0x80) != 0;
  seg.flags.page_assoc_long = (flags & 0x40) != 0;
  seg.flags.seg_type = flags & 0x3F;
  if (!read_retention(seg)) return std::nullopt;
  if (seg.flags.page_assoc_long) {
    if (!cursor_.read_u32(seg.page_assoc)) return std::nullopt;
  } else {
    uint8_t page;
    if (!cursor_.read_u8(page)) return std::nullopt;
    seg.page_assoc = page;
  }
  if (!cursor_.read_u32(seg.data_length)) return std::nullopt;
  if (seg.data_length == kJbig2UnknownLength) {
    // Finding the end of an immediate generic region would mean searching for
    // its end marker, which is not done; other types carry no data here.
    if (seg.flags.seg_type == kJbig2ImmediateGenericRegion) return std::nullopt;
    // data_length keeps the open-length mark and raw_data stays empty.
    return seg;
  }
  ByteView data;
  if (!cursor_.read_bytes(seg.data_length, data)) return std::nullopt;
  seg.raw_data.assign(data.begin(), data.end());
  return seg;
}

}  // namespace vostrel
