// CMapBase: the interface of a decoder from shown bytes to character ids.
#pragma once

#include <cstdint>
#include <vector>

#include "model/shared_bytes.h"

namespace vostrel {

class CMapBase {
 public:
  virtual ~CMapBase() = default;
  // Appends the CIDs that `data` encodes to `out`. The concrete types also
  // offer a lazy `decode` returning a sequence with `next()`.
  virtual void decode_into(ByteView data, std::vector<uint32_t>& out) const = 0;
  virtual bool is_vertical() const = 0;

  std::vector<uint32_t> decode_all(ByteView data) const {
    std::vector<uint32_t> out;
    decode_into(data, out);
    return out;
  }
};

}  // namespace vostrel
