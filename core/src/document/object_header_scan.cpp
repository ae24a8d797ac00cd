/*
 * Finds object headers in one forward pass over raw bytes, testing ASCII directly and other
 * characters through ICU. scan_object_headers drives a Cursor, whose skip_run consumes a run of
 * digits or white space one decoded character at a time, and hands each match to the callback. The
 * texts in a match are views into the scanned data and last only as long as it does.
 * parse_decimal_below can turn such a text into a number, but refuses the non-ASCII digits that
 * the scanner accepts.
 */
#include "document/object_header_scan.h"

#include "utils/icu_library.h"

namespace vostrel {
namespace {

// Decodes one UTF-8 character; returns its length, or 0 when the bytes at p
// are not a valid sequence.
size_t decode_utf8(const uint8_t* p, const uint8_t* end, UChar32& cp) {
  const uint8_t b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  // Bounds of the second byte, narrowed after some lead bytes: E0 needs at least A0 and F0 at
  // least 90, which shuts out overlong forms, and F4 allows at most 8F, which ends at U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below; a sequence cut off by the end of the data counts as invalid.
  if (static_cast<size_t>(end - p) < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  cp = (cp << 6) | (p[1] & 0x3F);
  for (size_t i = 2; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return len;
}

bool is_digit_char(UChar32 c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return IcuLibrary::require().char_type(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_space_char(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return IcuLibrary::require().has_binary_property(c, UCHAR_WHITE_SPACE);
}

bool is_word_char(UChar32 c) {
  if (c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  const IcuLibrary& icu = IcuLibrary::require();
  switch (icu.char_type(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      break;
  }
  return icu.has_binary_property(c, UCHAR_ALPHABETIC) ||
         icu.has_binary_property(c, UCHAR_JOIN_CONTROL);
}

class Cursor {
 public:
  Cursor(const uint8_t* begin, const uint8_t* end) : begin_(begin), end_(end) {}

  // Advances over a run of characters of one class; returns the run's byte length.
  template <class Pred>
  size_t skip_run(size_t& pos, Pred pred) const {
    const size_t start = pos;
    while (pos < size()) {
      UChar32 c;
      size_t len = decode_utf8(begin_ + pos, end_, c);
      if (len == 0 || !pred(c)) break;
      pos += len;
    }
    return pos - start;
  }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  const uint8_t* at(size_t pos) const { return begin_ + pos; }
  const uint8_t* end() const { return end_; }

 private:
  const uint8_t* begin_;
  const uint8_t* end_;
};

std::string_view text_of(const Cursor& cur, size_t from, size_t to) {
  return std::string_view(reinterpret_cast<const char*>(cur.at(from)), to - from);
}

}  // namespace

void scan_object_headers(ByteView data, const std::function<bool(const ObjectHeaderMatch&)>& on_match) {
  const Cursor cur(data.data(), data.data() + data.size());
  const size_t n = cur.size();
  size_t pos = 0;
  while (pos < n) {
    UChar32 c;
    size_t len = decode_utf8(cur.at(pos), cur.end(), c);
    if (len == 0 || !is_digit_char(c)) {
      // An invalid byte is stepped over alone, so a valid character right after it is still seen.
      pos += len == 0 ? 1 : len;
      continue;
    }
    // The classes are disjoint, so the greedy match from here is unique; when
    // it fails, no later start inside this digit run can succeed either.
    const size_t start = pos;
    size_t p = pos;
    cur.skip_run(p, is_digit_char);
    const size_t num_end = p;
    bool ok = cur.skip_run(p, is_space_char) > 0;
    const size_t gen_start = p;
    // Once ok is false the later runs are not tried.
    ok = ok && cur.skip_run(p, is_digit_char) > 0;
    const size_t gen_end = p;
    ok = ok && cur.skip_run(p, is_space_char) > 0;
    // skip_run never moves p beyond n, so n - p cannot wrap.
    ok = ok && n - p >= 3 && cur.at(p)[0] == 'o' && cur.at(p)[1] == 'b' && cur.at(p)[2] == 'j';
    if (ok) {
      p += 3;
      if (p < n) {
        UChar32 next;
        size_t next_len = decode_utf8(cur.at(p), cur.end(), next);
        // The end of the data or an invalid byte also counts as a boundary: "1 0 obj<<" matches,
        // "1 0 objx" does not.
        ok = next_len == 0 || !is_word_char(next);
      }
    }
    if (!ok) {
      // Resumes after the first number, not at p, since the second may begin a header itself: in
      // "5 1 0 obj" the try at 5 fails and the one at 1 matches.
      pos = num_end;
      continue;
    }
    ObjectHeaderMatch m{start, p, text_of(cur, start, num_end), text_of(cur, gen_start, gen_end)};
    if (!on_match(m)) return;
    pos = p;
  }
}

std::optional<uint64_t> parse_decimal_below(std::string_view digits, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    // Checked before multiplying, so that v * 10 + 9 still fits in 64 bits.
    if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
    if (v >= limit) return std::nullopt;
  }
  return v;
}

}  // namespace vostrel
