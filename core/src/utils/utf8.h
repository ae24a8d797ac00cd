// UTF-8 helpers for text the core builds (names, decoded strings, output).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

// Appends the UTF-8 form of `cp`; surrogates and values above U+10FFFF are
// written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// Decodes the code point at `pos` and advances `pos`; an ill-formed sequence
// gives U+FFFD and advances one byte.
char32_t next_utf8(std::string_view text, size_t& pos);

// Number of code points (ill-formed bytes count one each).
size_t utf8_length(std::string_view text);

// The byte offset of code point number `n` (text.size() when past the end).
size_t utf8_offset(std::string_view text, size_t n);

bool is_valid_utf8(std::string_view text);

// Length of the well-formed sequence at `pos` (its code point in `*cp`), or 0
// when ill-formed, with `*bad` the length of the maximal ill-formed subpart
// (at least 1). `pos` must be inside `text`.
size_t utf8_sequence(std::string_view text, size_t pos, size_t* bad, char32_t* cp = nullptr);

// Appends `bytes` with each maximal ill-formed subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);
std::string utf8_lossy(std::string_view bytes);

}  // namespace vostrel
