// The direction of a line or of the characters in it.
#pragma once

#include <cstdint>

namespace vostrel {

// Top to bottom, bottom to top, left to right, right to left; Ttb and Btt
// are the vertical directions.
enum class TextDir : uint8_t { Ttb, Btt, Ltr, Rtl };

inline bool is_vertical_dir(TextDir d) { return d == TextDir::Ttb || d == TextDir::Btt; }

}  // namespace vostrel
