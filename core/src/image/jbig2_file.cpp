/*
 * Joins the shared globals and the image's own data into one run of bytes, parses that run into
 * segments and has the writer serialise them as a file. The globals go first because the image's
 * segments may refer to segments defined there.
 */
#include "image/jbig2_file.h"

#include <vector>

#include "codec/byte_cursor.h"
#include "codec/jbig2_stream_reader.h"
#include "codec/jbig2_stream_writer.h"
#include "image/image_names.h"
#include "image/image_size.h"
#include "image/stream_filters.h"

namespace vostrel::image {

Result<Bytes> jbig2_file_bytes(const FilterList& filters, const Bytes& data) {
  std::vector<const PDFStream*> globals;
  for (const FilterSpec& f : filters) {
    if (!is_jbig2_decode(f.name) || !f.params) continue;
    const PDFObject* g = dict_get(*f.params, "JBIG2Globals");
    if (g != nullptr && g->stream_if() != nullptr) globals.push_back(g->stream_if());
  }
  // Entries are counted per filter, not per distinct stream, so two filters naming the same
  // globals stream are refused as well.
  if (globals.size() > 1)
    return PdfError::invalid_argument(
        "There should never be more than one JBIG2Globals associated with a JBIG2 embedded image");

  Bytes input;
  if (!globals.empty()) {
    const PDFStream& g = *globals.front();
    input = VOSTREL_TRY(decode_stream_data_limited(g, get_filters(g), kMaxImageBytes));
    while (!input.empty() && input.back() == 0x0A) input.pop_back();
  }
  input.insert(input.end(), data.begin(), data.end());

  ByteCursor cursor(input);
  const std::vector<Jbig2Segment> segments = VOSTREL_TRY(Jbig2StreamReader(cursor).get_segments());
  Bytes out;
  (void)VOSTREL_TRY(Jbig2StreamWriter(out).write_file(segments, true));
  return out;
}

}  // namespace vostrel::image
