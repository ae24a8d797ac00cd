// Text helpers shared by the converters and the bindings: PDF text strings to
// Unicode, markup escaping, bounding boxes as text, shortening for display,
// and the roman and alphabetic number formatters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/result.h"
#include "model/shared_bytes.h"
#include "utils/matrix.h"

namespace vostrel {

// A PDF text string as UTF-8: UTF-16BE after a FE FF mark (unpaired
// surrogates become U+FFFD, an odd last byte is dropped), otherwise one
// character per byte through PDFDocEncoding.
std::string decode_text(ByteView bytes);
inline std::string decode_text(std::string_view bytes) {
  return decode_text(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The character PDFDocEncoding gives a byte (undefined codes: see the table).
char32_t pdfdoc_to_unicode(uint8_t byte);

// Escapes & < > " ' for markup. Returns `text` itself when nothing needs
// escaping (no allocation); otherwise fills `storage` and returns a view of it.
std::string_view enc(std::string_view text, std::string& storage);
// Appends the escaped text to `out`.
void enc_append(std::string& out, std::string_view text);

// "x0,y0,x1,y1", each with exactly three decimals (ties to even, "-0.000"
// kept, NaN "NaN", infinities "inf" / "-inf").
std::string bbox2str(double x0, double y0, double x1, double y1);
// The same text, appended.
void append_bbox(std::string& out, double x0, double y0, double x1, double y1);
inline std::string bbox2str(const Rect& r) { return bbox2str(r.x0, r.y0, r.x1, r.y1); }

// `text` without U+0000 characters.
std::string make_compat_str(std::string_view text);

// The control characters that XML 1.0 cannot carry and the markup writers
// drop on request: U+0000..U+0008, U+000B, U+000C and U+000E..U+001F (tab,
// line feed and carriage return are kept).
inline bool is_markup_control(char32_t c) {
  return c <= 0x1F && c != 0x09 && c != 0x0A && c != 0x0D;
}
// `text` without those characters. They are single bytes in UTF-8 and never
// part of a longer sequence, so the text is filtered byte by byte.
std::string strip_control(std::string_view text);

// Cut in the middle to at most `size` characters (code points), with " ... ".
std::string shorten_str(std::string_view text, size_t size);

// Lower-case roman numeral for 1..3999; InvalidArgument otherwise.
Result<std::string> format_int_roman(uint32_t value);
// Bijective base 26 in lower case ("a", "z", "aa"); InvalidArgument for 0.
Result<std::string> format_int_alpha(uint32_t value);

}  // namespace vostrel
