// SecretBytes: bytes derived from a password, wiped when they go away.
#pragma once

#include <string.h>

#include "model/shared_bytes.h"

namespace vostrel {

// Zeroes memory that held a secret, in a way the compiler cannot drop as a
// dead store.
inline void wipe_secret(void* p, size_t n) { explicit_bzero(p, n); }

// Whether n bytes are equal, in a time that does not depend on where they
// first differ.
inline bool secrets_equal(const uint8_t* a, const uint8_t* b, size_t n) {
  volatile uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t n) : b_(n) {}
  explicit SecretBytes(ByteView v) : b_(v.begin(), v.end()) {}
  // Takes the vector; the moved-from source is left empty.
  explicit SecretBytes(Bytes&& v) : b_(std::move(v)) {}
  SecretBytes(const SecretBytes& o) : b_(o.b_) {}
  SecretBytes(SecretBytes&& o) noexcept : b_(std::move(o.b_)) {}
  SecretBytes& operator=(SecretBytes o) noexcept {
    wipe();
    b_.swap(o.b_);
    return *this;
  }
  ~SecretBytes() { wipe(); }

  uint8_t* data() { return b_.data(); }
  const uint8_t* data() const { return b_.data(); }
  size_t size() const { return b_.size(); }
  bool empty() const { return b_.empty(); }
  uint8_t& operator[](size_t k) { return b_[k]; }
  uint8_t operator[](size_t k) const { return b_[k]; }
  ByteView view() const { return ByteView(b_.data(), b_.size()); }
  ByteView first(size_t n) const { return view().first(std::min(n, b_.size())); }
  std::span<uint8_t> span() { return std::span<uint8_t>(b_.data(), b_.size()); }
  // A plain copy, for the one value that must outlive derivation (the key).
  Bytes release_copy() const { return b_; }

 private:
  void wipe() {
    if (!b_.empty()) wipe_secret(b_.data(), b_.size());
    b_.clear();
  }
  Bytes b_;
};

}  // namespace vostrel
