// DecodedBytes: what a stream decoder produced under an optional output cap.
#pragma once

#include "model/shared_bytes.h"

namespace vostrel {

struct DecodedBytes {
  Bytes data;
  // The decoder had more output than the cap allowed: `data` holds the first
  // `max_output` bytes of the full result and decoding stopped there.
  bool stopped_at_limit = false;
};

}  // namespace vostrel
