// CidRange: codes of start's length between start and end map to
// consecutive CIDs from cid_start.
#pragma once

#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel {

struct CidRange {
  Bytes start;
  Bytes end;
  uint32_t cid_start = 0;
  bool operator==(const CidRange&) const = default;
};

}  // namespace vostrel
