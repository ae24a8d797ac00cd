// The stand-alone JBIG2 file of an embedded JBIG2 image: the segments of its
// JBIG2Globals stream, then its own, then the closing segments.
#pragma once

#include "error/result.h"
#include "image/filter_spec.h"
#include "model/shared_bytes.h"

namespace vostrel::image {

// `data` is the image stream decoded up to its JBIG2Decode filter. The
// globals stream, when one filter names it, is decoded with its own filters
// under the export cap and loses its trailing line feeds. More than one is
// InvalidArgument; errors of the decoders, the segment reader and the writer
// pass unchanged.
Result<Bytes> jbig2_file_bytes(const FilterList& filters, const Bytes& data);

}  // namespace vostrel::image
