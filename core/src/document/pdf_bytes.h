// PdfBytes: a document's bytes, never modified. Owned holds a private copy;
// Shared uses a memory map or a caller's buffer in place. Both are
// reference-counted, so stream data are sliced out without copying.
#pragma once

#include <cstdint>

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

  Kind kind() const { return kind_; }
  ByteView as_slice() const { return bytes_.span(); }
  size_t len() const { return bytes_.size(); }
  const SharedBytes& as_bytes() const { return bytes_; }

 private:
  PdfBytes(Kind kind, SharedBytes bytes) : kind_(kind), bytes_(std::move(bytes)) {}

  Kind kind_ = Kind::Owned;
  SharedBytes bytes_;
};

}  // namespace vostrel
