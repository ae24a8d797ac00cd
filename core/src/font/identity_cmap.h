// IdentityCMap: each two-byte big-endian code is its own CID.
#pragma once

#include <optional>

#include "font/cmap_base.h"

namespace vostrel {

// Turns each pair of bytes into a CID, high byte first, either lazily through Decoder or all at
// once through decode_into, with no table behind it; 01 02 03 gives the single CID 258.
class IdentityCMap : public CMapBase {
 public:
  explicit IdentityCMap(bool vertical = false) : vertical_(vertical) {}

  // A final odd byte is dropped.
  class Decoder {
   public:
    explicit Decoder(ByteView data) : data_(data) {}
    std::optional<uint32_t> next() {
      if (pos_ + 2 > data_.size()) return std::nullopt;
      const uint32_t cid = (uint32_t{data_[pos_]} << 8) | data_[pos_ + 1];
      pos_ += 2;
      return cid;
    }

   private:
    ByteView data_;
    size_t pos_ = 0;
  };

  Decoder decode(ByteView data) const { return Decoder(data); }
  void decode_into(ByteView data, std::vector<uint32_t>& out) const override {
    out.reserve(out.size() + data.size() / 2);
    // Testing i + 1 instead of size() - 1 keeps empty input from wrapping the unsigned size, and
    // drops an odd last byte just as Decoder does.
    for (size_t i = 0; i + 1 < data.size(); i += 2) out.push_back((uint32_t{data[i]} << 8) | data[i + 1]);
  }
  bool is_vertical() const override { return vertical_; }
  bool operator==(const IdentityCMap& o) const { return vertical_ == o.vertical_; }

 private:
  bool vertical_;
};

}  // namespace vostrel
