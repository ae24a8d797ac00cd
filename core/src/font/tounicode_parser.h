// Reader of ToUnicode CMap streams: a line-oriented scan of the bfchar,
// bfrange, cidchar and cidrange blocks, where a block whose entries share a
// line with its begin keyword is read by tokens across line ends. Never
// fails; bad lines add nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "font/unicode_map.h"
#include "font/unicode_text.h"

namespace vostrel {

// A cidrange line is expanded entry by entry, over codes up to
// kMaxCidRangeCode only (CIDs are 16-bit); the entry budget bounds what all
// lines of one stream may add, against many overlapping lines.
inline constexpr uint32_t kMaxCidRangeCode = 0xFFFF;
inline constexpr size_t kMaxCidRangeEntries = size_t{1} << 20;

UnicodeMap parse_tounicode_cmap(ByteView data);

// The "<...>" tokens of a line, brackets included.
std::vector<std::string_view> extract_hex_sequences(std::string_view line);
std::optional<uint32_t> parse_hex_value(std::string_view token);
std::optional<Bytes> parse_hex_bytes(std::string_view token);

}  // namespace vostrel
