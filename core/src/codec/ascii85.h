// The ASCII85Decode and ASCIIHexDecode filters. Both are lenient: bytes outside
// their alphabet are skipped and they never fail.
#pragma once

#include <cstddef>
#include <optional>

#include "codec/decoded_bytes.h"
#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

// ASCII85: an optional leading "<~", text up to the first "~", digits "!".."u"
// in groups of five, "z" standing for five "!" digits. A final group of n
// digits is padded with "u" and gives n - 1 bytes.
Result<Bytes> ascii85decode(ByteView data);
DecodedBytes ascii85decode(ByteView data, std::optional<size_t> max_output);

// ASCIIHex: pairs of hexadecimal digits up to the first ">"; an unpaired last
// digit counts as its high half.
Result<Bytes> asciihexdecode(ByteView data);
DecodedBytes asciihexdecode(ByteView data, std::optional<size_t> max_output);

}  // namespace vostrel
