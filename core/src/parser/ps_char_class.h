// Byte classes of the PostScript-style tokenizer. Other readers (document
// scans, Unicode text) have white-space sets of their own; keep them apart.
#pragma once

#include <cstdint>

namespace vostrel {

// NUL, TAB, LF, FF, CR, SPACE. Vertical tab is an ordinary byte here.
constexpr bool is_ps_whitespace(uint8_t c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// White space and % ( ) / < > [ ] { }: each ends a name or a keyword.
constexpr bool is_ps_delimiter(uint8_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20:
    case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

constexpr bool is_ps_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit (either case), or -1.
constexpr int ps_hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace vostrel
