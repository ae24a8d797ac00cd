// The RunLengthDecode filter. Lenient: an incomplete run is dropped and it
// never fails.
#pragma once

#include <cstddef>
#include <optional>

#include "codec/decoded_bytes.h"
#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

// A length byte L of 0..127 copies the next L + 1 bytes, 129..255 repeats the
// next byte 257 - L times, 128 ends the data.
Result<Bytes> rldecode(ByteView data);
DecodedBytes rldecode(ByteView data, std::optional<size_t> max_output);

}  // namespace vostrel
