#include "layout/bidi/bidi.h"

#include <unicode/utf8.h>

#include <memory>
#include <utility>
#include <vector>

#include "utils/icu_library.h"

namespace vostrel::bidi {

namespace {

struct BidiCloser {
  void operator()(UBiDi* b) const { IcuLibrary::get()->bidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

bool to_utf16(const IcuLibrary& icu, std::string_view s, std::u16string& out) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  icu.str_from_utf8(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
  out.resize(static_cast<size_t>(len));
  err = U_ZERO_ERROR;
  icu.str_from_utf8(out.data(), len, &len, s.data(), static_cast<int32_t>(s.size()), &err);
  return U_SUCCESS(err);
}

bool to_utf8(const IcuLibrary& icu, const char16_t* s, int32_t n, std::string& out) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  icu.str_to_utf8(nullptr, 0, &len, s, n, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
  std::string tmp(static_cast<size_t>(len), '\0');
  err = U_ZERO_ERROR;
  icu.str_to_utf8(tmp.data(), len, &len, s, n, &err);
  if (U_FAILURE(err)) return false;
  out += tmp;
  return true;
}

}  // namespace

bool direction_may_reorder(UCharDirection d) {
  switch (d) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
      return true;
    default:
      return false;
  }
}

bool never_reorders(char32_t c) {
  if (c < 0x0590) return true;
  if (c < 0x0900) return false;  // Hebrew, Arabic, Syriac, Thaana, NKo, ...
  if (c < 0x2000) return true;
  if (c < 0x2070) {
    // The right-to-left mark, embeddings, overrides and isolates.
    return c != 0x200F && !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069);
  }
  if (c < 0xFB1D) return true;
  if (c < 0xFE00) return false;  // Hebrew and Arabic presentation forms
  if (c < 0xFE70) return true;
  if (c < 0xFF00) return false;  // Arabic presentation forms B
  if (c < 0x10800) return true;
  if (c < 0x11000) return false;  // right-to-left scripts of the supplementary plane
  if (c < 0x1E800) return true;
  if (c < 0x1F000) return false;  // more of them, and the Arabic mathematical letters
  return true;
}

// All of them are three-byte sequences starting with 0xEF.
bool has_presentation_form(std::string_view s) {
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) != 0xEF) continue;
    const unsigned b1 = static_cast<unsigned char>(s[i + 1]);
    const unsigned b2 = static_cast<unsigned char>(s[i + 2]);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) continue;
    const unsigned cp = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if ((cp >= 0xFB50 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF)) return true;
  }
  return false;
}

namespace {

bool all_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Whether some code point of a line can give it a level other than 0: a
// right-to-left letter, an Arabic number, or an explicit embedding, override
// or isolate. Without one the line is left to right throughout and keeps its
// order. Text that is not well-formed UTF-8 answers yes.
bool may_reorder(std::string_view line) {
  const auto* s = reinterpret_cast<const uint8_t*>(line.data());
  const auto n = static_cast<int32_t>(line.size());
  const IcuLibrary* icu = nullptr;
  for (int32_t i = 0; i < n;) {
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) return true;
    if (never_reorders(static_cast<char32_t>(c))) continue;
    if (icu == nullptr) icu = &IcuLibrary::require();
    if (direction_may_reorder(icu->char_direction(c))) return true;
  }
  return false;
}

}  // namespace

std::string reorder_single_line(std::string_view line) {
  // Pure ASCII holds no right-to-left character and no explicit control.
  if (line.empty() || all_ascii(line) || !may_reorder(line)) return std::string(line);

  const IcuLibrary& icu = IcuLibrary::require();
  std::u16string text;
  if (!to_utf16(icu, line, text) || text.empty()) return std::string(line);

  UErrorCode err = U_ZERO_ERROR;
  BidiPtr para(icu.bidi_open_sized(static_cast<int32_t>(text.size()), 0, &err));
  if (U_FAILURE(err)) return std::string(line);
  const auto* u = reinterpret_cast<const UChar*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  icu.bidi_set_para(para.get(), u, n, UBIDI_DEFAULT_LTR, nullptr, &err);
  if (U_FAILURE(err)) return std::string(line);
  if (icu.bidi_get_direction(para.get()) == UBIDI_LTR) return std::string(line);

  std::string out;
  out.reserve(line.size());
  BidiPtr bline(icu.bidi_open_sized(n, 0, &err));
  if (U_FAILURE(err)) return std::string(line);
  std::vector<UChar> buf(static_cast<size_t>(n));
  const int32_t count = icu.bidi_count_paragraphs(para.get());
  // Each paragraph (ended by a separator such as CR) is reordered as one line
  // of its own, with its own base level; paragraphs stay in logical order.
  for (int32_t p = 0; p < count; ++p) {
    int32_t start = 0, limit = 0;
    icu.bidi_get_paragraph_by_index(para.get(), p, &start, &limit, nullptr, &err);
    if (U_FAILURE(err)) return std::string(line);
    icu.bidi_set_line(para.get(), start, limit, bline.get(), &err);
    if (U_FAILURE(err)) return std::string(line);
    // No mirroring, no removal of controls: only the order changes.
    const int32_t written = icu.bidi_write_reordered(bline.get(), buf.data(), n, 0, &err);
    if (U_FAILURE(err)) return std::string(line);
    if (!to_utf8(icu, reinterpret_cast<const char16_t*>(buf.data()), written, out)) {
      return std::string(line);
    }
  }
  return out;
}

std::string reorder_text_per_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(pos, end - pos);
    if (!line.empty()) out += reorder_single_line(line);
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    pos = nl + 1;
  }
  return out;
}

std::string normalize_presentation_forms_for_output(std::string_view text) {
  if (!has_presentation_form(text)) return std::string(text);
  const IcuLibrary& icu = IcuLibrary::require();
  std::u16string src;
  if (!to_utf16(icu, text, src)) return std::string(text);
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfkc = icu.norm2_get_nfkc_instance(&err);
  if (U_FAILURE(err)) return std::string(text);
  const auto* u = reinterpret_cast<const UChar*>(src.data());
  const auto n = static_cast<int32_t>(src.size());
  int32_t len = icu.norm2_normalize(nfkc, u, n, nullptr, 0, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::string(text);
  std::vector<UChar> dst(static_cast<size_t>(len) + 1);
  err = U_ZERO_ERROR;
  len = icu.norm2_normalize(nfkc, u, n, dst.data(), static_cast<int32_t>(dst.size()), &err);
  if (U_FAILURE(err)) return std::string(text);
  std::string out;
  if (!to_utf8(icu, reinterpret_cast<const char16_t*>(dst.data()), len, out))
    return std::string(text);
  return out;
}

std::string reorder_text_for_output(std::string_view text) {
  return normalize_presentation_forms_for_output(reorder_text_per_line(text));
}

std::string reorder_text_for_output(std::string&& text) {
  // A line keeps its order unless one of its code points can change it, and
  // a line feed cannot: with no such code point anywhere, no line changes.
  if (all_ascii(text) || (!may_reorder(text) && !has_presentation_form(text))) {
    return std::move(text);
  }
  return reorder_text_for_output(std::string_view(text));
}

}  // namespace vostrel::bidi
