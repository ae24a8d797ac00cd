#include "font/glyph_list.h"

#include "font/builtin_data.h"
#include "font/unicode_text.h"

namespace vostrel {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_surrogate(uint32_t v) { return v >= 0xD800 && v <= 0xDFFF; }

uint32_t hex_value(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) {
    const uint32_t d = c <= '9' ? uint32_t(c - '0') : (c | 0x20) - 'a' + 10u;
    v = (v << 4) | d;
  }
  return v;
}

bool all_hex(std::string_view s) {
  for (char c : s)
    if (!is_hex(c)) return false;
  return true;
}

// Reads "+?HEX" as an unsigned 32-bit value.
bool read_code_field(std::string_view s, uint32_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !all_hex(s)) return false;
  uint64_t v = 0;
  for (char c : s) {
    v = (v << 4) | hex_value(std::string_view(&c, 1));
    if (v > 0xFFFFFFFFu) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

std::string_view trim_ascii_ws(std::string_view s) {
  // The list is ASCII; this matches a Unicode trim on it.
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

const GlyphToChar* build_glyph_table() {
  auto* table = new GlyphToChar();
  table->reserve(4500);
  std::string text;
  for (size_t i = 0; i < builtin::kGlyphListChunkCount; ++i) text += builtin::kGlyphListChunks[i];
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t semi = line.find(';');
    if (semi == std::string_view::npos) continue;
    uint32_t cp = 0;
    if (!read_code_field(trim_ascii_ws(line.substr(semi + 1)), cp)) continue;
    if (!font_text::is_scalar_value(cp)) continue;
    table->insert_or_assign(std::string(line.substr(0, semi)), static_cast<char32_t>(cp));
  }
  return table;
}

bool starts_with_uni(std::string_view c) {
  return c.size() >= 3 && (c[0] | 0x20) == 'u' && (c[1] | 0x20) == 'n' && (c[2] | 0x20) == 'i';
}

Status decode_component(std::string_view c, std::string& out) {
  if (starts_with_uni(c)) {
    if (c.size() >= 7 && (c.size() - 3) % 4 == 0 && all_hex(c.substr(3))) {
      std::string text;
      for (size_t i = 3; i < c.size(); i += 4) {
        const uint32_t v = hex_value(c.substr(i, 4));
        if (is_surrogate(v)) return PdfError::unknown_glyph(std::string(c));
        font_text::append_utf8(text, v);
      }
      out += text;
      return {};
    }
  } else if (!c.empty() && (c[0] == 'u' || c[0] == 'U') && c.size() >= 5 && c.size() <= 7 &&
             all_hex(c.substr(1))) {
    const uint32_t v = hex_value(c.substr(1));
    if (v > 0x10FFFF || is_surrogate(v)) return PdfError::invalid_unicode(v);
    font_text::append_utf8(out, v);
    return {};
  }
  const auto& table = glyphname2unicode();
  auto it = table.find(c);
  if (it == table.end()) return PdfError::unknown_glyph(std::string(c));
  font_text::append_utf8(out, it->second);
  return {};
}

}  // namespace

const GlyphToChar& glyphname2unicode() {
  // Leaked on purpose: detached threads may still read it at exit.
  static const GlyphToChar* table = build_glyph_table();
  return *table;
}

Result<std::string> name2unicode(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  if (base.empty()) return PdfError::unknown_glyph("");
  if (base == "notdef") return PdfError::unknown_glyph("notdef");
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t us = base.find('_', start);
    const std::string_view component = base.substr(start, us == std::string_view::npos ? us : us - start);
    VOSTREL_CHECK(decode_component(component, out));
    if (us == std::string_view::npos) break;
    start = us + 1;
  }
  return out;
}

}  // namespace vostrel
