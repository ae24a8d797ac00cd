// The JBIG2 segment reader, then the stand-alone file writer over what it read.
#include "codec/byte_cursor.h"
#include "codec/jbig2_stream_reader.h"
#include "codec/jbig2_stream_writer.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_jbig2) {
  using namespace vostrel;
  ByteCursor cursor(ByteView(data, size));
  auto segments = Jbig2StreamReader(cursor).get_segments();
  if (!segments.ok()) return 0;
  Bytes out;
  for (bool fix_last_page : {false, true}) {
    out.clear();
    (void)Jbig2StreamWriter(out).write_file(segments.value(), fix_last_page);
  }
  return 0;
}
