/*
 * Gives the font code its text helpers: thin forwards to the shared UTF-8 functions, trimming of
 * white space, and decoding of UTF-16BE. Trimming returns a view into the caller's text, which
 * must outlive it.
 */
#include "font/unicode_text.h"

#include "utils/utf8.h"

namespace vostrel::font_text {

// The qualified name matters: a plain append_utf8 would find this function itself and recurse.
void append_utf8(std::string& out, uint32_t cp) { vostrel::append_utf8(out, cp); }

namespace {

bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return vostrel::is_valid_utf8(text); }

std::string utf8_lossy(std::string_view bytes) { return vostrel::utf8_lossy(bytes); }

std::string_view trim_unicode_white_space(std::string_view text) {
  size_t begin = 0;
  size_t bad = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const size_t n = utf8_sequence(text, begin, &bad, &cp);
    if (n == 0 || !is_white_space(cp)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    // Steps back over continuation bytes to the lead byte, at most four bytes in all and not
    // before the trimmed start. For U+3000, stored as E3 80 80, it moves from the last byte to E3.
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4)
      --start;
    char32_t cp = 0;
    const size_t n = utf8_sequence(text, start, &bad, &cp);
    if (n != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vostrel::font_text

namespace vostrel {

std::string decode_utf16be_string(ByteView bytes) {
  std::string out;
  const size_t units = bytes.size() / 2;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const uint32_t u = (uint32_t{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units) {
        const uint32_t v = (uint32_t{bytes[2 * i + 2]} << 8) | bytes[2 * i + 3];
        if (v >= 0xDC00 && v <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra increment then steps
          // over the low half.
          font_text::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          ++i;
        }
      }
      continue;  // unpaired high surrogate: dropped
    }
    if (u >= 0xDC00 && u <= 0xDFFF) continue;
    font_text::append_utf8(out, u);
  }
  return out;
}

}  // namespace vostrel
