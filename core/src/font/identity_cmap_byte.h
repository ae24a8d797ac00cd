// IdentityCMapByte: each byte is its own CID.
#pragma once

#include <optional>

#include "font/cmap_base.h"

namespace vostrel {

// Decodes without any lookup, so byte 0x41 comes out as 65 and no input fails. Decoder steps
// through the data one call at a time and gives nothing at its end, while decode_into appends
// behind whatever the output already holds. The vertical flag never affects decoding.
class IdentityCMapByte : public CMapBase {
 public:
  explicit IdentityCMapByte(bool vertical = false) : vertical_(vertical) {}

  class Decoder {
   public:
    explicit Decoder(ByteView data) : data_(data) {}
    std::optional<uint32_t> next() {
      if (pos_ >= data_.size()) return std::nullopt;
      return data_[pos_++];
    }

   private:
    ByteView data_;
    size_t pos_ = 0;
  };

  Decoder decode(ByteView data) const { return Decoder(data); }
  void decode_into(ByteView data, std::vector<uint32_t>& out) const override {
    out.insert(out.end(), data.begin(), data.end());
  }
  bool is_vertical() const override { return vertical_; }
  bool operator==(const IdentityCMapByte& o) const { return vertical_ == o.vertical_; }

 private:
  bool vertical_;
};

}  // namespace vostrel
