// Jbig2StreamReader: reads the bare segment sequence a PDF embeds (JBIG2Decode
// data, JBIG2Globals) into segment records.
#pragma once

#include <optional>
#include <vector>

#include "codec/byte_cursor.h"
#include "codec/jbig2_segment.h"
#include "error/result.h"

namespace vostrel {

class Jbig2StreamReader {
 public:
  explicit Jbig2StreamReader(ByteCursor& cursor) : cursor_(cursor) {}

  // Reads segments while bytes remain. The first segment that cannot be read
  // completely ends the reading and is dropped; the ones before it are the
  // result. Never fails.
  Result<std::vector<Jbig2Segment>> get_segments();

 private:
  std::optional<Jbig2Segment> read_segment();
  bool read_retention(Jbig2Segment& seg);

  ByteCursor& cursor_;
};

}  // namespace vostrel
