// Jbig2Segment: one segment of JBIG2 data (ITU-T T.88, section 7.2): its
// header fields as stored and its data, carried through undecoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/shared_bytes.h"

namespace vostrel {

// Segment types with a meaning here.
inline constexpr uint8_t kJbig2ImmediateGenericRegion = 38;
inline constexpr uint8_t kJbig2EndOfPage = 49;
inline constexpr uint8_t kJbig2EndOfFile = 51;
// A data length left open in advance.
inline constexpr uint32_t kJbig2UnknownLength = 0xFFFFFFFF;

struct Jbig2SegmentFlags {
  bool deferred = false;         // bit 7: deferred non-retain
  bool page_assoc_long = false;  // bit 6: 4-byte page association
  uint8_t seg_type = 0;          // bits 0..5
  bool operator==(const Jbig2SegmentFlags&) const = default;
};

struct Jbig2RetentionFlags {
  uint32_t ref_count = 0;  // the number of referred-to segments
  // Retention bits in stream order: 5 in the short form, 8 per byte in the long.
  std::vector<bool> retain_segments;
  std::vector<uint32_t> ref_segments;
  bool operator==(const Jbig2RetentionFlags&) const = default;
};

struct Jbig2Segment {
  uint32_t number = 0;
  Jbig2SegmentFlags flags;
  Jbig2RetentionFlags retention_flags;
  uint32_t page_assoc = 0;  // 0 for none
  uint32_t data_length = 0;  // as stored; kJbig2UnknownLength when left open
  Bytes raw_data;

  // The size of each referred-to segment number in the header of a segment
  // numbered `number`: 1, 2 or 4 bytes.
  static size_t ref_number_size(uint32_t number) { return number <= 256 ? 1 : number <= 65536 ? 2 : 4; }

  // The end-of-page segment the file writer adds.
  static Jbig2Segment new_eop(uint32_t page, uint32_t number);
  // The end-of-file segment the file writer adds.
  static Jbig2Segment new_eof(uint32_t number);

  bool operator==(const Jbig2Segment&) const = default;
};

}  // namespace vostrel
