/*
 * Expands run-length data, one length byte at a time, into an output that may have a limit.
 * Decoding stops at the end mark, at the end of the input or when the output refuses more.
 */
#include "codec/runlength.h"

#include "codec/capped_output.h"

namespace vostrel {
namespace {

constexpr uint8_t kEndOfData = 128;

}  // namespace

DecodedBytes rldecode(ByteView data, std::optional<size_t> max_output) {
  CappedOutput out(max_output);
  const size_t n = data.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t len = data[i];
    if (len == kEndOfData) break;
    if (len < kEndOfData) {
      const size_t count = size_t{len} + 1;
      if (n - i - 1 < count) {
        // Too short: the next byte is read as a length byte again.
        ++i;
        continue;
      }
      if (!out.append(data.data() + i + 1, count)) break;
      i += 1 + count;
    } else {
      if (i + 1 >= n) break;
      // Lengths 129 to 255 give 128 down to 2 copies; 254 gives 3.
      if (!out.fill(data[i + 1], 257 - size_t{len})) break;
      i += 2;
    }
  }
  return out.take();
}

Result<Bytes> rldecode(ByteView data) { return rldecode(data, std::nullopt).data; }

}  // namespace vostrel
