/*
 * Turns PDF text strings into UTF-8, escapes or filters text for markup, writes boxes as text and
 * formats integers as roman or alphabetic labels. Nothing is kept between calls: results go into a
 * new string or one the caller owns. decode_text maps bytes or UTF-16 units to code points and
 * leaves the encoding to append_utf8. Both escaping functions share one copy loop, and bbox2str
 * wraps append_bbox.
 */
#include "utils/text_helpers.h"

#include "utils/number_format.h"
#include "utils/utf8.h"

namespace vostrel {

namespace {

// PDFDocEncoding for 0x18..0x1F and 0x80..0xA0; other bytes are their
// Latin-1 code points except those fixed in pdfdoc_to_unicode.
constexpr char32_t kAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kHigh[0x21] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80..87
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88..8F
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90..97
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000,  // 98..9F
    0x20AC,                                                          // A0
};

}  // namespace

// Gives 0 for 0x7F, 0xAD and the zero entry at 0x9F. decode_text appends that as a real NUL byte,
// which make_compat_str can remove.
char32_t pdfdoc_to_unicode(uint8_t b) {
  if (b >= 0x18 && b <= 0x1F) return kAccents[b - 0x18];
  if (b >= 0x80 && b <= 0xA0) return kHigh[b - 0x80];
  if (b == 0x7F || b == 0xAD) return 0;
  return b;
}

std::string decode_text(ByteView s) {
  std::string out;
  if (s.size() >= 2 && s[0] == 0xFE && s[1] == 0xFF) {
    const size_t units = (s.size() - 2) / 2;
    out.reserve(units * 2);
    auto unit = [&](size_t i) -> char32_t { return (s[2 + 2 * i] << 8) | s[3 + 2 * i]; };
    for (size_t i = 0; i < units; ++i) {
      const char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
        const char32_t lo = unit(i + 1);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600. The extra step of i then skips the low unit, which would otherwise come out
          // again as U+FFFD.
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          ++i;
          continue;
        }
      }
      // append_utf8 writes a lone surrogate as U+FFFD.
      append_utf8(out, u);
    }
    return out;
  }
  // A lower bound only: characters from U+0080 up take two or three bytes here, and the string
  // grows for them.
  out.reserve(s.size());
  for (uint8_t b : s) append_utf8(out, pdfdoc_to_unicode(b));
  return out;
}

namespace {

inline const char* escape_of(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#x27;";
    default: return nullptr;
  }
}

size_t first_escape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (escape_of(text[i])) return i;
  return std::string_view::npos;
}

// The caller vouches that nothing before `from` needs escaping. The run still starts at 0, so that
// clean prefix is copied along with the first run: for "a<b" and from = 1 it appends "a", "&lt;"
// and then "b".
void enc_append_from(std::string& out, std::string_view text, size_t from) {
  size_t run = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (const char* e = escape_of(text[i])) {
      out.append(text.substr(run, i - run));
      out.append(e);
      run = i + 1;
    }
  }
  out.append(text.substr(run));
}

}  // namespace

// The result views either `text` or `storage`, so both must outlive it. `text` must not point into
// `storage`, which is cleared before the copy.
std::string_view enc(std::string_view text, std::string& storage) {
  const size_t first = first_escape(text);
  if (first == std::string_view::npos) return text;
  storage.clear();
  storage.reserve(text.size() + 16);
  enc_append_from(storage, text, first);
  return storage;
}

void enc_append(std::string& out, std::string_view text) { enc_append_from(out, text, 0); }

std::string bbox2str(double x0, double y0, double x1, double y1) {
  std::string out;
  append_bbox(out, x0, y0, x1, y1);
  return out;
}

void append_bbox(std::string& out, double x0, double y0, double x1, double y1) {
  const double v[4] = {x0, y0, x1, y1};
  // One append for the usual box; number by number when one is out of range.
  char buf[4 * kFixed3Room + 3];
  char* p = buf;
  for (int i = 0; i < 4 && p != nullptr; ++i) {
    if (i) *p++ = ',';
    p = put_fixed3(p, v[i]);
  }
  // `out` is untouched until all four numbers fit, so the slow path below can start again from the
  // first one without leaving a partial box.
  if (p != nullptr) {
    out.append(buf, static_cast<size_t>(p - buf));
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (i) out.push_back(',');
    append_fixed3(out, v[i]);
  }
}

std::string make_compat_str(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\0') out.push_back(c);
  return out;
}

std::string strip_control(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!is_markup_control(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// Counts and cuts go through the same decoder, so a cut never splits a well-formed character.
// Below 7 there is no room for the five-character gap and one character on each side, so the text
// is simply cut at the end.
std::string shorten_str(std::string_view text, size_t size) {
  const size_t length = utf8_length(text);
  if (size < 7) return std::string(text.substr(0, utf8_offset(text, size)));
  if (length <= size) return std::string(text);
  // Rounds down, so an even size yields one character less: size 20 gives k = 7 and 7 + 5 + 7 =
  // 19.
  const size_t k = (size - 5) / 2;
  std::string out(text.substr(0, utf8_offset(text, k)));
  out += " ... ";
  out += text.substr(utf8_offset(text, length - k));
  return out;
}

// One table lookup per decimal digit, with an empty string for zero: 1994 gives "m", "cm", "xc",
// "iv". The range check also keeps the thousands index within its four entries.
Result<std::string> format_int_roman(uint32_t value) {
  if (value < 1 || value > 3999) return PdfError::invalid_argument("value must be in range 1..4000");
  static constexpr const char* kOnes[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
  static constexpr const char* kTens[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
  static constexpr const char* kHundreds[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
  static constexpr const char* kThousands[] = {"", "m", "mm", "mmm"};
  std::string out;
  out += kThousands[value / 1000];
  out += kHundreds[value / 100 % 10];
  out += kTens[value / 10 % 10];
  out += kOnes[value % 10];
  return out;
}

Result<std::string> format_int_alpha(uint32_t value) {
  if (value == 0) return PdfError::invalid_argument("value must be positive");
  std::string out;
  uint64_t v = value;
  while (v > 0) {
    // Digits run from 1 to 26 with no zero, hence the decrement before each division. For 28: 27
    // gives 'b' and leaves 1, then 0 gives 'a', so the result is "ab".
    --v;
    out.insert(out.begin(), static_cast<char>('a' + v % 26));
    v /= 26;
  }
  return out;
}

}  // namespace vostrel
