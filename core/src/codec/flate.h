// Flate (zlib) decoding, strict and tolerant. Damaged data never fails: the
// tolerant inflater returns what decodes before the damage.
#pragma once

#include <cstddef>
#include <optional>

#include "codec/decoded_bytes.h"
#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

// Deflate expands up to about 1000 times, so a small file could otherwise ask
// for gigabytes. Output stops at this many bytes: the data beyond is treated
// like damage, and what came before is kept.
inline constexpr size_t kMaxInflatedBytes = size_t{256} << 20;

// Inflates one whole zlib stream (RFC 1950 around RFC 1951). None when the
// decoder reports an error or the stream does not end (truncated input).
// Bytes after the end of the compressed stream are ignored. Output reaching
// `max_output` ends the decoding there: the first `max_output` bytes.
std::optional<Bytes> inflate_zlib(ByteView input, size_t max_output = kMaxInflatedBytes);

// Feeds the decoder one input byte at a time and keeps everything it produced
// until it reports an error or the end of the stream, or has produced
// `max_output` bytes. Input without a valid zlib header yields nothing.
Bytes inflate_tolerant(ByteView input, size_t max_output = kMaxInflatedBytes);

// The FlateDecode filter: the strict inflater, and the tolerant one when the
// strict one fails.
Bytes flate_decode(ByteView input, size_t max_output = kMaxInflatedBytes);

// The strict inflater of image export, which reports damage instead of
// working around it: a decoder error is DecodeError "FlateDecode error: "
// followed by zlib's text. Input that runs out before the stream's end ends
// the output there. Output that would pass `max_output` stops the decoding:
// the first `max_output` bytes, with stopped_at_limit set.
Result<DecodedBytes> inflate_zlib_checked(ByteView input, std::optional<size_t> max_output);

}  // namespace vostrel
