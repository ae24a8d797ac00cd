// Jbig2StreamWriter: writes segment records as a stand-alone JBIG2 file in the
// sequential organisation of ITU-T T.88 Annex D (one page), so that ordinary
// JBIG2 tools open an image a PDF embeds.
#pragma once

#include <span>

#include "codec/jbig2_segment.h"
#include "error/result.h"

namespace vostrel {

class Jbig2StreamWriter {
 public:
  explicit Jbig2StreamWriter(Bytes& out) : out_(out) {}

  // Appends the file header, the segments as they are (nothing renumbered,
  // dropped or reordered) and an end-of-file segment. With `fix_last_page`, a
  // page left open by the segments is closed by an end-of-page segment first.
  // Returns the number of bytes appended; never fails.
  Result<size_t> write_file(std::span<const Jbig2Segment> segments, bool fix_last_page);

  // One segment: its T.88 header followed by its data.
  static Bytes encode_segment(const Jbig2Segment& segment);

 private:
  static void append_segment(Bytes& out, const Jbig2Segment& segment);

  Bytes& out_;
};

}  // namespace vostrel
