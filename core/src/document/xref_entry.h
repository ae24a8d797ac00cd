// XRefEntry: where one object lives: at a file offset, or at an index inside
// an object stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vostrel {

struct XRefEntry {
  // File offset of the object header; for in-stream objects, the index.
  size_t offset = 0;
  uint32_t genno = 0;
  bool in_stream = false;
  // Present exactly when in_stream.
  std::optional<uint32_t> stream_objid;

  static XRefEntry at_offset(size_t offset, uint32_t genno) { return {offset, genno, false, std::nullopt}; }
  static XRefEntry in_object_stream(uint32_t stream_objid, size_t index) {
    return {index, 0, true, stream_objid};
  }
  bool operator==(const XRefEntry&) const = default;
};

}  // namespace vostrel
