#include "font/glyph_list.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "font/glyph_list_data.h"
#include "font/unicode_text.h"

namespace vostrel {

namespace {

constexpr bool is_hex(char c) {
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
constexpr bool read_code_field(std::string_view s, uint32_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!is_hex(c)) return false;
    v = (v << 4) | (c <= '9' ? uint32_t(c - '0') : (c | 0x20) - 'a' + 10u);
    if (v > 0xFFFFFFFFu) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

constexpr std::string_view trim_ascii_ws(std::string_view s) {
  // The list is ASCII; this matches a Unicode trim on it.
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

// Calls add(name, code point) for each entry of the list, in its order.
template <class Add>
constexpr void for_each_glyph_entry(std::string_view text, Add&& add) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t semi = line.find(';');
    if (semi == std::string_view::npos) continue;
    uint32_t cp = 0;
    if (!read_code_field(trim_ascii_ws(line.substr(semi + 1)), cp)) continue;
    if (!font_text::is_scalar_value(cp)) continue;
    add(line.substr(0, semi), static_cast<char32_t>(cp));
  }
}

const GlyphToChar* build_glyph_table() {
  auto* table = new GlyphToChar();
  table->reserve(4500);
  for (const std::string_view chunk : builtin::kGlyphListChunks) {
    for_each_glyph_entry(chunk, [&](std::string_view name, char32_t cp) {
      table->insert_or_assign(std::string(name), cp);
    });
  }
  return table;
}

// The lookup the fonts use: one open-addressed array whose slots point at
// the names in the list's own text. It is built while compiling, so it is
// data in the binary: built on first use it cost a process's first font
// about half a millisecond.
constexpr size_t kSlots = 8192;  // nearly twice the entries
constexpr uint32_t kEmpty = ~uint32_t{0};
constexpr unsigned kOffsetBits = 24;  // a name's place: chunk, then offset in it
static_assert(std::size(builtin::kGlyphListChunks) <= (size_t{1} << (32 - kOffsetBits)));

struct Slot {
  uint32_t place = 0;
  uint32_t length = kEmpty;
  char32_t code = 0;
};

// FNV-1a: the same value while compiling and at run time.
constexpr uint64_t name_hash(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

constexpr std::string_view name_of(const Slot& slot) {
  return builtin::kGlyphListChunks[slot.place >> kOffsetBits].substr(
      slot.place & ((uint32_t{1} << kOffsetBits) - 1), slot.length);
}

// The slot holding `name`, or the empty one where it would go.
constexpr size_t find_slot(const std::array<Slot, kSlots>& slots, std::string_view name) {
  for (size_t i = name_hash(name) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    const Slot& slot = slots[i];
    if (slot.length == kEmpty) return i;
    if (name_of(slot) == name) return i;
  }
}

constexpr std::array<Slot, kSlots> build_glyph_slots() {
  std::array<Slot, kSlots> slots{};
  size_t used = 0;
  for (size_t c = 0; c < std::size(builtin::kGlyphListChunks); ++c) {
    const std::string_view chunk = builtin::kGlyphListChunks[c];
    if (chunk.size() >= (size_t{1} << kOffsetBits)) throw "glyph list chunk too long";
    for_each_glyph_entry(chunk, [&](std::string_view name, char32_t cp) {
      Slot& slot = slots[find_slot(slots, name)];
      if (slot.length == kEmpty && ++used >= kSlots) throw "glyph list too long";
      slot.place =
          static_cast<uint32_t>(c << kOffsetBits | static_cast<size_t>(name.data() - chunk.data()));
      slot.length = static_cast<uint32_t>(name.size());
      slot.code = cp;  // a later entry of the same name wins
    });
  }
  return slots;
}

constexpr std::array<Slot, kSlots> kGlyphSlots = build_glyph_slots();

const char32_t* glyph_code(std::string_view name) {
  const Slot& slot = kGlyphSlots[find_slot(kGlyphSlots, name)];
  return slot.length == kEmpty ? nullptr : &slot.code;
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
  const char32_t* code = glyph_code(c);
  if (code == nullptr) return PdfError::unknown_glyph(std::string(c));
  font_text::append_utf8(out, *code);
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
