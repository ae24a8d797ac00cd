// PdfBytes: a document's bytes, never modified. Owned holds a private copy;
// Shared uses a memory map or a caller's buffer in place. Both are
// reference-counted, so stream data are sliced out without copying.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "document/mapped_file.h"
#include "model/shared_bytes.h"

namespace vostrel {

class PdfBytes {
 public:
  enum class Kind : uint8_t { Owned, Shared };

  PdfBytes() = default;
  static PdfBytes owned(ByteView bytes) { return PdfBytes(Kind::Owned, SharedBytes::copy_of(bytes)); }
  static PdfBytes owned(Bytes&& bytes) {
    return PdfBytes(Kind::Owned, SharedBytes::from_vector(std::move(bytes)));
  }
  static PdfBytes shared(SharedBytes bytes) { return PdfBytes(Kind::Shared, std::move(bytes)); }
  // A file's map, read in place; remembered so that a truncation can be told.
  static PdfBytes mapped(std::shared_ptr<const MappedFile> map) {
    PdfBytes out(Kind::Shared, map->shared_bytes());
    out.map_ = std::move(map);
    return out;
  }

  Kind kind() const { return kind_; }
  ByteView as_slice() const { return bytes_.span(); }
  size_t len() const { return bytes_.size(); }
  const SharedBytes& as_bytes() const { return bytes_; }
  // True when the bytes come from a file that shrank while it was mapped:
  // what was read past its new end were zeros, not the document.
  bool source_truncated() const { return map_ && map_->truncated(); }

 private:
  PdfBytes(Kind kind, SharedBytes bytes) : kind_(kind), bytes_(std::move(bytes)) {}

  Kind kind_ = Kind::Owned;
  SharedBytes bytes_;
  std::shared_ptr<const MappedFile> map_;
};

}  // namespace vostrel
