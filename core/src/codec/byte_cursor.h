// ByteCursor: a read position over borrowed bytes, reading big-endian numbers.
// Every read is bounds-checked; a read that does not fit fails and leaves the
// position where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel {

class ByteCursor {
 public:
  explicit ByteCursor(ByteView data, size_t pos = 0) : data_(data), pos_(pos < data.size() ? pos : data.size()) {}

  size_t pos() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ >= data_.size(); }

  bool read_u8(uint8_t& out) { return read_be(1, out); }
  bool read_u16(uint16_t& out) { return read_be(2, out); }
  bool read_u24(uint32_t& out) { return read_be(3, out); }
  bool read_u32(uint32_t& out) { return read_be(4, out); }
  // An unsigned number of `n` bytes (1 to 4).
  bool read_uint(size_t n, uint32_t& out) { return read_be(n, out); }

  bool read_bytes(size_t n, ByteView& out) {
    if (n > remaining()) return false;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  template <class T>
  bool read_be(size_t n, T& out) {
    if (n > remaining()) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    out = static_cast<T>(v);
    return true;
  }

  ByteView data_;
  size_t pos_;
};

}  // namespace vostrel
