// The LZWDecode filter (the TIFF/GIF variant PDF uses: codes most significant
// bit first, 9 to 12 bits wide, 256 clears the table, 257 ends the data).
// Lenient: an invalid code or the end of the input ends decoding, and what was
// decoded until then is the result. It never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codec/decoded_bytes.h"
#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

// `early_change` is the filter's EarlyChange parameter: any value but 0 widens
// the codes one code early, as PDF's default and TIFF do; 0 widens them only
// when the table of the current width is full.
Result<Bytes> lzwdecode_with_earlychange(ByteView data, int32_t early_change);
DecodedBytes lzwdecode_with_earlychange(ByteView data, int32_t early_change,
                                        std::optional<size_t> max_output);

// EarlyChange 1.
Result<Bytes> lzwdecode(ByteView data);

}  // namespace vostrel
