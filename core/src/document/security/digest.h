// Message digests (MD5, SHA-256/384/512) over one or more byte pieces.
#pragma once

#include <initializer_list>

#include "model/shared_bytes.h"

namespace vostrel {

enum class DigestKind { Md5, Sha256, Sha384, Sha512 };

// The digest of the concatenation of `pieces`. The digest algorithms cannot
// fail on valid input; an internal library failure throws std::runtime_error.
Bytes digest(DigestKind kind, std::initializer_list<ByteView> pieces);

inline Bytes md5(std::initializer_list<ByteView> pieces) { return digest(DigestKind::Md5, pieces); }
inline Bytes sha256(std::initializer_list<ByteView> pieces) {
  return digest(DigestKind::Sha256, pieces);
}
inline Bytes sha384(std::initializer_list<ByteView> pieces) {
  return digest(DigestKind::Sha384, pieces);
}
inline Bytes sha512(std::initializer_list<ByteView> pieces) {
  return digest(DigestKind::Sha512, pieces);
}

}  // namespace vostrel
