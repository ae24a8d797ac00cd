// ByteCodeMap: the text of each byte code of a simple font, in a flat table
// (read once per shown byte).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace vostrel {

class ByteCodeMap {
 public:
  const std::string* get(uint8_t code) const { return present_[code] ? &text_[code] : nullptr; }
  bool contains(uint8_t code) const { return present_[code]; }
  void set(uint8_t code, std::string text) {
    text_[code] = std::move(text);
    present_.set(code);
  }
  size_t size() const { return present_.count(); }

  bool operator==(const ByteCodeMap&) const = default;

 private:
  std::array<std::string, 256> text_;
  std::bitset<256> present_;
};

// Immutable once built; shared by fonts and the document's encoding cache.
using SharedByteCodeMap = std::shared_ptr<const ByteCodeMap>;

}  // namespace vostrel
