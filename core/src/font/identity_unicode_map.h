// IdentityUnicodeMap: a CID is the Unicode scalar value of its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "font/unicode_text.h"

namespace vostrel {

class IdentityUnicodeMap {
 public:
  explicit IdentityUnicodeMap(bool vertical = false) : vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  // Nothing for surrogates and values above U+10FFFF.
  std::optional<std::string> get_unichr(uint32_t cid) const {
    if (!font_text::is_scalar_value(cid)) return std::nullopt;
    return font_text::utf8_of(cid);
  }
  bool operator==(const IdentityUnicodeMap&) const = default;

 private:
  bool vertical_;
};

}  // namespace vostrel
