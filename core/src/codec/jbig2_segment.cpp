/*
 * Builds the two closing segments of a file, which carry no data and refer to no other segments.
 */
#include "codec/jbig2_segment.h"

namespace vostrel {

Jbig2Segment Jbig2Segment::new_eop(uint32_t page, uint32_t number) {
  Jbig2Segment s;
  s.number = number;
  s.flags.seg_type = kJbig2EndOfPage;
  // One byte holds page numbers up to 255; page 256 needs the 4-byte field.
  s.flags.page_assoc_long = page > 255;
  s.page_assoc = page;
  return s;
}

Jbig2Segment Jbig2Segment::new_eof(uint32_t number) {
  Jbig2Segment s;
  s.number = number;
  s.flags.seg_type = kJbig2EndOfFile;
  return s;
}

}  // namespace vostrel
