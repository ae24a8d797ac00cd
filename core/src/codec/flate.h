// Flate (zlib) decoding, strict and tolerant. Damaged data never fails: the
// tolerant inflater returns what decodes before the damage.
#pragma once

#include <optional>

#include "model/shared_bytes.h"

namespace vostrel {

// Inflates one whole zlib stream (RFC 1950 around RFC 1951). None when the
// decoder reports an error or the stream does not end (truncated input).
// Bytes after the end of the compressed stream are ignored.
std::optional<Bytes> inflate_zlib(ByteView input);

// Feeds the decoder one input byte at a time and keeps everything it produced
// until it reports an error or the end of the stream. Input without a valid
// zlib header yields nothing.
Bytes inflate_tolerant(ByteView input);

// The FlateDecode filter: the strict inflater, and the tolerant one when the
// strict one fails.
Bytes flate_decode(ByteView input);

}  // namespace vostrel
