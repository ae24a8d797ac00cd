// BfRange: CIDs cid_start..cid_end whose text counts up from the UTF-16BE
// text of cid_start; kept unexpanded.
#pragma once

#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel {

struct BfRange {
  uint32_t cid_start = 0;
  uint32_t cid_end = 0;
  Bytes unicode_bytes;
  bool operator==(const BfRange&) const = default;
};

}  // namespace vostrel
