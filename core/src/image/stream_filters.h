// Decoding an image stream for export: its filter list, and the filters run
// one after another under a cap on the decoded size.
#pragma once

#include <cstdint>
#include <optional>

#include "error/result.h"
#include "image/filter_spec.h"
#include "model/pdf_object.h"
#include "model/shared_bytes.h"

namespace vostrel::image {

// The stream's "Filter" names paired with its "DecodeParms" (no other keys):
// one parameter dictionary serves every filter when there are several
// filters; otherwise they pair by position. Filter elements that are not
// names are left out but keep their position for the pairing.
FilterList get_filters(const PDFStream& stream);

// The stream's raw bytes run through `filters` in order. Flate, LZW,
// ASCII85, ASCIIHex and RunLength are decoded, each followed by its
// predictor; at a JPEG, JPEG 2000 or JBIG2 filter the data is returned as it
// stands; other filters leave it unchanged. With `max_len`, the chain's
// output (from its last codec on) longer than that is DecodeError "decoded
// data exceeds expected size ({} > {})", and `too_long`, when given, is set;
// the outputs of the codecs before it are held to kMaxImageBytes. The
// decoders themselves stop one byte past their limit, so that length is
// where decoding stopped.
Result<Bytes> decode_stream_data_limited(const PDFStream& stream, const FilterList& filters,
                                         std::optional<uint64_t> max_len, bool* too_long = nullptr);

// zlib-wrapped deflate under the same cap; a damaged stream is DecodeError
// "FlateDecode error: {}" with zlib's text.
Result<Bytes> flate_decode_limited(ByteView data, std::optional<uint64_t> max_len);

// The error of a decoded size past the cap.
PdfError exceeds_expected_size(uint64_t len, uint64_t max_len);

}  // namespace vostrel::image
