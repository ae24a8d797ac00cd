// Validation of UTF-8 output before it is handed out as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vostrel {

// None when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); otherwise a description of the first invalid
// sequence and where it starts.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace vostrel
