#include "document/security/saslprep.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "document/security/saslprep_tables.h"
#include "document/security/secret_bytes.h"
#include "utils/icu_library.h"
#include "utils/utf8.h"

namespace vostrel {

namespace {

using saslprep_tables::CodePointRange;

bool in_ranges(const CodePointRange* ranges, size_t n, char32_t c) {
  const CodePointRange* end = ranges + n;
  const CodePointRange* it =
      std::lower_bound(ranges, end, c, [](const CodePointRange& r, char32_t v) { return r.last < v; });
  return it != end && it->first <= c;
}

constexpr char32_t kReplacement = 0xFFFD;

// The text is a password: its working copies are wiped when they go away.
template <class Container>
struct Wiped {
  Container value;
  ~Wiped() {
    if (!value.empty()) wipe_secret(value.data(), value.size() * sizeof(value[0]));
  }
};

// Lenient UTF-8 decoding: each invalid or truncated sequence, overlong form,
// surrogate or value above U+10FFFF becomes U+FFFD.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
      const auto b = static_cast<uint8_t>(s[i + k]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      i += std::max<size_t>(k, 1);
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// NFKC of Unicode 3.2, as RFC 4013 asks: ICU's NFKC restricted to the
// characters Unicode 3.2 assigned, so that newer characters stay as they are
// (and table A.1 can catch them). Built once; never freed.
const UNormalizer2* nfkc_unicode_3_2() {
  static const UNormalizer2* const norm = []() -> const UNormalizer2* {
    const IcuLibrary* icu = IcuLibrary::get();
    if (icu == nullptr) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* base = icu->norm2_get_nfkc_instance(&status);
    if (U_FAILURE(status)) return nullptr;
    static const UChar kPattern[] = u"[:age=3.2:]";
    USet* assigned = icu->set_open_pattern(kPattern, -1, &status);
    if (U_FAILURE(status)) return nullptr;
    icu->set_freeze(assigned);
    UNormalizer2* filtered = icu->norm2_open_filtered(base, assigned, &status);
    return U_FAILURE(status) ? nullptr : filtered;
  }();
  return norm;
}

// NFKC through ICU. The input holds scalar values only, so the UTF-16 round
// trip is lossless. Returns false if ICU fails (then the text is unusable).
bool nfkc(const std::u32string& in, std::u32string& out) {
  Wiped<std::vector<UChar>> src_guard;
  std::vector<UChar>& src = src_guard.value;
  src.reserve(in.size() * 2);
  for (char32_t c : in) {
    if (c < 0x10000) {
      src.push_back(static_cast<UChar>(c));
    } else {
      c -= 0x10000;
      src.push_back(static_cast<UChar>(0xD800 + (c >> 10)));
      src.push_back(static_cast<UChar>(0xDC00 + (c & 0x3FF)));
    }
  }
  // ICU counts in int32_t; a text this long is no password.
  if (src.size() > static_cast<size_t>(INT32_MAX / 4 - 16)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* norm = nfkc_unicode_3_2();
  if (!norm) return false;
  // NFKC can expand a character up to 18 times; ask ICU when it needs more.
  Wiped<std::vector<UChar>> dst_guard{std::vector<UChar>(src.size() * 4 + 16)};
  std::vector<UChar>& dst = dst_guard.value;
  const IcuLibrary& icu = *IcuLibrary::get();  // loaded: norm came from it
  int32_t n = icu.norm2_normalize(norm, src.data(), static_cast<int32_t>(src.size()), dst.data(),
                                  static_cast<int32_t>(dst.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    wipe_secret(dst.data(), dst.size() * sizeof(UChar));
    dst.resize(static_cast<size_t>(n));
    n = icu.norm2_normalize(norm, src.data(), static_cast<int32_t>(src.size()), dst.data(),
                            static_cast<int32_t>(dst.size()), &status);
  }
  if (U_FAILURE(status)) return false;
  out.clear();
  out.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    char32_t c = dst[static_cast<size_t>(k)];
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < n) {
      const char32_t lo = dst[static_cast<size_t>(k) + 1];
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++k;
      }
    }
    out.push_back(c);
  }
  return true;
}

}  // namespace

#define VOSTREL_TABLE_PREDICATE(name)                                  \
  bool in_table_##name(char32_t c) {                                   \
    return in_ranges(saslprep_tables::name, saslprep_tables::name##_size, c); \
  }
VOSTREL_TABLE_PREDICATE(a1)
VOSTREL_TABLE_PREDICATE(b1)
VOSTREL_TABLE_PREDICATE(c12)
VOSTREL_TABLE_PREDICATE(c21)
VOSTREL_TABLE_PREDICATE(c22)
VOSTREL_TABLE_PREDICATE(c3)
VOSTREL_TABLE_PREDICATE(c4)
VOSTREL_TABLE_PREDICATE(c5)
VOSTREL_TABLE_PREDICATE(c6)
VOSTREL_TABLE_PREDICATE(c7)
VOSTREL_TABLE_PREDICATE(c8)
VOSTREL_TABLE_PREDICATE(c9)
VOSTREL_TABLE_PREDICATE(d1)
VOSTREL_TABLE_PREDICATE(d2)
#undef VOSTREL_TABLE_PREDICATE

bool is_prohibited(char32_t c, bool first_is_randalcat, bool prohibit_unassigned_code_points) {
  if (in_table_c12(c) || in_table_c21(c) || in_table_c22(c) || in_table_c3(c) ||
      in_table_c4(c) || in_table_c5(c) || in_table_c6(c) || in_table_c7(c) || in_table_c8(c) ||
      in_table_c9(c))
    return true;
  // The bidirectional rules: no LCat in a RandALCat text, no RandALCat elsewhere.
  if (first_is_randalcat ? in_table_d2(c) : in_table_d1(c)) return true;
  return prohibit_unassigned_code_points && in_table_a1(c);
}

Result<std::string> saslprep(std::string_view data, bool prohibit_unassigned_code_points) {
  if (data.empty()) return std::string();
  Wiped<std::u32string> decoded{decode_utf8(data)};
  Wiped<std::u32string> mapped_guard;
  std::u32string& mapped = mapped_guard.value;
  mapped.reserve(decoded.value.size());
  for (char32_t c : decoded.value) {
    if (in_table_b1(c)) continue;
    mapped.push_back(in_table_c12(c) ? U' ' : c);
  }
  if (mapped.empty()) return std::string();
  Wiped<std::u32string> text_guard;
  std::u32string& text = text_guard.value;
  // Should ICU ever fail, refuse the text: the caller then hashes it unprepared.
  if (!nfkc(mapped, text))
    return PdfError::saslprep_error("failed prohibited character check");
  if (text.empty()) return std::string();

  const bool first_randal = in_table_d1(text.front());
  if (first_randal && !in_table_d1(text.back()))
    return PdfError::saslprep_error("failed bidirectional check");
  for (char32_t c : text)
    if (is_prohibited(c, first_randal, prohibit_unassigned_code_points))
      return PdfError::saslprep_error("failed prohibited character check");

  std::string out;
  out.reserve(text.size() * 4);  // no reallocation leaves a stray copy
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace vostrel
