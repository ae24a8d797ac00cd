// A linear scanner for object headers, the pattern (\d+)\s+(\d+)\s+obj\b with
// Unicode classes: \d a decimal digit (Nd), \s white space (White_Space) and
// \b a word boundary, where non-ASCII characters count only as valid UTF-8.
// Matches are reported left to right without overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "model/shared_bytes.h"

namespace vostrel {

struct ObjectHeaderMatch {
  size_t start = 0;        // first byte of the object number
  size_t end = 0;          // just after "obj"
  std::string_view objid;  // the digits of the object number (may be non-ASCII)
  std::string_view genno;  // the digits of the generation
};

// Calls `on_match` for every header; stops early when it returns false.
void scan_object_headers(ByteView data, const std::function<bool(const ObjectHeaderMatch&)>& on_match);

// Reads ASCII decimal digits as a value below `limit`; none for any other
// text (empty, non-ASCII digits, too large).
std::optional<uint64_t> parse_decimal_below(std::string_view digits, uint64_t limit);

}  // namespace vostrel
