// Small Unicode helpers of the font layer (kept here so the font readers need
// nothing above the object model).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/shared_bytes.h"

namespace vostrel::font_text {

// True for U+0000..U+10FFFF outside the surrogates.
constexpr bool is_scalar_value(uint32_t cp) {
  return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Appends `cp`, which must be a scalar value.
void append_utf8(std::string& out, uint32_t cp);
inline std::string utf8_of(uint32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

bool is_valid_utf8(std::string_view text);

// Each ill-formed sequence (maximal subpart) becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Trims characters with the Unicode White_Space property from both ends of
// valid UTF-8 text.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace vostrel::font_text

namespace vostrel {

// UTF-16BE to UTF-8: a final odd byte is ignored, surrogate pairs are joined
// and unpaired surrogates dropped.
std::string decode_utf16be_string(ByteView bytes);

}  // namespace vostrel
