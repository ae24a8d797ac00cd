#include "interp/segmented_content_lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "parser/keyword.h"
#include "utils/utf8.h"

namespace vostrel {

namespace {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Digits beyond this many are not accumulated into a fraction (they are below
// the precision of a double anyway) so the accumulator cannot overflow.
constexpr int kMaxFractionDigits = 18;

// Byte classes in one table for the scanners that read a whole token inside
// one segment.
constexpr uint8_t kSpace = 1;      // white space
constexpr uint8_t kDelimiter = 2;  // ends a keyword (white space included)
constexpr uint8_t kDigit = 4;
constexpr std::array<uint8_t, 256> build_byte_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    t[b] =
        static_cast<uint8_t>((is_ps_whitespace(b) ? kSpace : 0) |
                             (is_ps_delimiter(b) ? kDelimiter : 0) | (is_ps_digit(b) ? kDigit : 0));
  }
  return t;
}
constexpr std::array<uint8_t, 256> kByteClass = build_byte_classes();

// The value of each hexadecimal digit byte, 0xFF for any other byte.
constexpr std::array<uint8_t, 256> build_hex_values() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int v = ps_hex_value(static_cast<uint8_t>(c));
    t[static_cast<size_t>(c)] = v < 0 ? 0xFF : static_cast<uint8_t>(v);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kHexValue = build_hex_values();

// Exact powers of ten (every one up to 1e22 is a double).
constexpr std::array<double, kMaxFractionDigits + 1> build_powers_of_ten() {
  std::array<double, kMaxFractionDigits + 1> t{};
  double p = 1.0;
  for (int k = 0; k <= kMaxFractionDigits; ++k, p *= 10.0) t[static_cast<size_t>(k)] = p;
  return t;
}
constexpr std::array<double, kMaxFractionDigits + 1> kPowersOfTen = build_powers_of_ten();

// An integer part of at most this many digits cannot overflow the int64
// accumulator, so the fast scanner needs no check per digit.
constexpr ptrdiff_t kMaxFastIntegerDigits = 18;

}  // namespace

void append_utf8_lossy(std::string& out, ByteView b) {
  vostrel::append_utf8_lossy(out, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

void SegmentedContentLexer::skip_comment() {
  // Up to and including the next CR or LF.
  while (!cursor.at_end()) {
    ByteView s = cursor.current_slice();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' || s[i] == '\n') {
        cursor.advance(i + 1);
        return;
      }
    }
    cursor.advance(s.size());
  }
}

void SegmentedContentLexer::skip_whitespace() {
  while (!cursor.at_end()) {
    ByteView s = cursor.current_slice();
    size_t i = 0;
    while (i < s.size() && is_content_whitespace(s[i])) ++i;
    if (i == s.size()) {
      cursor.advance(i);
      continue;
    }
    cursor.advance(i);
    if (s[i] == '%') {
      cursor.advance_one();
      skip_comment();
      continue;
    }
    return;
  }
}

Result<std::optional<PositionedToken>> SegmentedContentLexer::next_token() {
  size_t pos = 0;
  PSToken token;
  switch (lex(pos, token)) {
    case LexStatus::End: return std::optional<PositionedToken>();
    case LexStatus::Error: return *last_error_;
    case LexStatus::Token: break;
  }
  return std::optional<PositionedToken>(PositionedToken(pos, std::move(token)));
}

SegmentedContentLexer::OperandStatus SegmentedContentLexer::fail(PdfError e) {
  last_error_ = std::move(e);
  return OperandStatus::Error;
}

SegmentedContentLexer::LexStatus SegmentedContentLexer::lex(size_t& pos, PSToken& out) {
  ContentOperands& ops = token_scratch_;
  ops.clear();
  ContentOperand record;
  switch (lex_operand(pos, record, keyword_scratch_, ops.byte_sink())) {
    case OperandStatus::End: return LexStatus::End;
    case OperandStatus::Error: return LexStatus::Error;
    case OperandStatus::Operand: out = ops.to_token(record); return LexStatus::Token;
    case OperandStatus::Keyword:
      if (keyword_scratch_.is_unknown())
        out = PSToken::make_keyword(keyword_scratch_);
      else
        out.set_keyword(keyword_scratch_.kind());
      return LexStatus::Token;
  }
  return LexStatus::End;
}

namespace {

SegmentedContentLexer::OperandStatus keyword_token(std::string_view run, ContentOperand& out,
                                                   Keyword& kw) {
  using S = SegmentedContentLexer::OperandStatus;
  if (run == "true") {
    out = ContentOperand::make_bool(true);
    return S::Operand;
  }
  if (run == "false") {
    out = ContentOperand::make_bool(false);
    return S::Operand;
  }
  if (const Keyword::Kind k = Keyword::lookup(run); k != Keyword::Kind::Unknown)
    kw.set_unit(k);
  else
    kw = Keyword::unknown(run);
  return S::Keyword;
}

// Reads the run of decimal digits at `p` (moving past it) and returns their
// value modulo 2^64.
inline uint64_t read_digits(const uint8_t*& p, const uint8_t* end) {
  uint64_t value = 0;
  while (p < end && static_cast<unsigned>(*p - '0') < 10u)
    value = value * 10 + static_cast<uint64_t>(*p++ - '0');
  return value;
}

// Reads a number made of a sign, digits and one point that ends inside
// [p, end) (or at `end` when no segment follows: `more` false); the same
// value as scan_number below. Null when that scanner must read it instead:
// the number may go on in the next segment, or has too many digits for the
// plain accumulators. `ok` false: no digit at all (the end is returned).
// Inlined: it runs once per number of the operator loop.
[[gnu::always_inline]] inline const uint8_t* scan_plain_number(const uint8_t* p, const uint8_t* end,
                                                               bool more, ContentOperand& out,
                                                               bool& ok) {
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  const uint8_t* const digits = p;
  const uint64_t value = read_digits(p, end);
  if (p - digits > kMaxFastIntegerDigits || (p == end && more)) return nullptr;
  if (p == end || *p != '.') {
    ok = p != digits;
    const auto v = static_cast<int64_t>(value);
    if (ok) out.set_int(negative ? -v : v);
    return p;
  }
  const uint8_t* const fraction_digits = ++p;
  const uint64_t fraction = read_digits(p, end);
  const ptrdiff_t n = p - fraction_digits;
  if (n > kMaxFractionDigits || (p == end && more)) return nullptr;
  ok = n > 0 || fraction_digits - 1 != digits;
  if (!ok) return p;
  double result = static_cast<double>(value);
  if (n > 0) result += static_cast<double>(fraction) / kPowersOfTen[static_cast<size_t>(n)];
  out.set_real(negative ? -result : result);
  return p;
}

// Whether byte c, followed by `next` (-1 at the segment's end), starts a
// number: a digit, or a sign or point before a digit (a sign also before a
// point).
inline bool starts_number(uint8_t c, int next) {
  return (kByteClass[c] & kDigit) || ((c == '+' || c == '-') && (is_digit(next) || next == '.')) ||
         (c == '.' && is_digit(next));
}

// The ')' closing the string whose '(' is at p, when no other parenthesis or
// backslash comes before it in [p, end); else null (the general scan reads it).
inline const uint8_t* plain_string_close(const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = p + 1;
  while (q < end && *q != ')' && *q != '(' && *q != '\\') ++q;
  return q < end && *q == ')' ? q : nullptr;
}

}  // namespace

bool SegmentedContentLexer::lex_plain_run(ContentOperands& stack, size_t limit, Keyword& kw,
                                          size_t& pos) {
  if (cursor.at_end()) return false;
  const uint8_t* const base = cursor.segment_data();
  const uint8_t* const end = base + cursor.segment_size();
  const bool more = cursor.has_next_segment();
  const uint8_t* p = base + cursor.segment_pos();
  const uint8_t* done = p;  // the end of the last token read
  bool keyword = false;
  while (true) {
    while (p < end && (kByteClass[*p] & kSpace)) ++p;
    if (p == end) break;
    const uint8_t c = *p;
    const int next = p + 1 < end ? p[1] : -1;
    if (starts_number(c, next)) {
      if (stack.size() >= limit) break;
      ContentOperand number;
      bool ok = false;
      const uint8_t* q = scan_plain_number(p, end, more, number, ok);
      if (q == nullptr || !ok) break;
      stack.push(number);
      p = done = q;
      continue;
    }
    if (kByteClass[c] & kDelimiter) break;
    const uint8_t* q = p + 1;
    while (q < end && !(kByteClass[*q] & kDelimiter)) ++q;
    if (q == end && more) break;
    const std::string_view run(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
    if (run == "true" || run == "false") {
      if (stack.size() >= limit) break;
      stack.push(ContentOperand::make_bool(run.size() == 4));
      p = done = q;
      continue;
    }
    // One-byte operators (m, l, S, f, ...) without the general lookup.
    const Keyword::Kind one = run.size() == 1 ? Keyword::lookup_byte(c) : Keyword::Kind::Unknown;
    if (one != Keyword::Kind::Unknown) {
      kw.set_unit(one);
    } else {
      ContentOperand unused;
      keyword_token(run, unused, kw);
    }
    pos = cursor.segment_offset() + static_cast<size_t>(p - base);
    done = q;
    keyword = true;
    break;
  }
  cursor.set_segment_pos(static_cast<size_t>(done - base));
  return keyword;
}

size_t SegmentedContentLexer::lex_array_run(std::vector<ContentOperand>& list, Bytes& sink,
                                            size_t limit) {
  if (cursor.at_end()) return 0;
  const uint8_t* const base = cursor.segment_data();
  const uint8_t* const end = base + cursor.segment_size();
  const bool more = cursor.has_next_segment();
  const uint8_t* p = base + cursor.segment_pos();
  const uint8_t* done = p;  // the end of the last item read
  size_t n = 0;
  while (n < limit) {
    while (p < end && (kByteClass[*p] & kSpace)) ++p;
    if (p == end) break;
    const uint8_t c = *p;
    const int next = p + 1 < end ? p[1] : -1;
    if (starts_number(c, next)) {
      ContentOperand number;
      bool ok = false;
      const uint8_t* q = scan_plain_number(p, end, more, number, ok);
      if (q == nullptr || !ok) break;
      list.push_back(number);
      p = done = q;
      ++n;
      continue;
    }
    if (c == '<') {
      // A hex string of digits and white space closed by '>' in this
      // segment; anything else inside it, or a dictionary, goes the general
      // road.
      if (next == '<') break;
      const size_t start = sink.size();
      const uint8_t* q = p + 1;
      int high = -1;
      for (; q < end; ++q) {
        const uint8_t v = kHexValue[*q];
        if (v != 0xFF) {
          if (high < 0) {
            high = v;
          } else {
            sink.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
          }
        } else if (!(kByteClass[*q] & kSpace)) {
          break;
        }
      }
      if (q == end || *q != '>') {
        sink.resize(start);
        break;
      }
      if (high >= 0) sink.push_back(static_cast<uint8_t>(high * 16));
      list.push_back(ContentOperand::make_string(start, sink.size() - start));
      p = done = q + 1;
      ++n;
      continue;
    }
    if (c != '(') break;
    const uint8_t* q = plain_string_close(p, end);
    if (q == nullptr) break;
    const size_t start = sink.size();
    sink.insert(sink.end(), p + 1, q);
    list.push_back(ContentOperand::make_string(start, sink.size() - start));
    p = done = q + 1;
    ++n;
  }
  cursor.set_segment_pos(static_cast<size_t>(done - base));
  return n;
}

SegmentedContentLexer::OperandStatus SegmentedContentLexer::lex_operand(size_t& pos, ContentOperand& out,
                                                                        Keyword& kw, Bytes& sink) {
  if (!cursor.at_end()) {
    // The common token, a number or a keyword that ends inside this
    // segment, read straight from its bytes; anything else goes on below.
    const uint8_t* const base = cursor.segment_data();
    const uint8_t* const end = base + cursor.segment_size();
    const uint8_t* p = base + cursor.segment_pos();
    while (p < end && (kByteClass[*p] & kSpace)) ++p;
    if (p < end) {
      const bool more = cursor.has_next_segment();
      const uint8_t c = *p;
      const int next = p + 1 < end ? p[1] : -1;  // at the end: decided below
      if (starts_number(c, next)) {
        bool ok = false;
        if (const uint8_t* q = scan_plain_number(p, end, more, out, ok)) {
          pos = cursor.segment_offset() + static_cast<size_t>(p - base);
          cursor.set_segment_pos(static_cast<size_t>(q - base));
          if (!ok) return fail(PdfError::token_error(pos, "invalid number"));
          return OperandStatus::Operand;
        }
      } else if (c == '(') {
        // A string without nesting or escapes that ends in this segment (a
        // shown word, a glyph of a kerned array): its bytes as they are.
        if (const uint8_t* q = plain_string_close(p, end)) {
          pos = cursor.segment_offset() + static_cast<size_t>(p - base);
          const size_t start = sink.size();
          sink.insert(sink.end(), p + 1, q);
          out = ContentOperand::make_string(start, sink.size() - start);
          cursor.set_segment_pos(static_cast<size_t>(q + 1 - base));
          return OperandStatus::Operand;
        }
      } else if (!(kByteClass[c] & kDelimiter)) {
        // A sign or point at the segment's end may still start a number
        // in the next one: the run then reaches the end and goes below.
        const uint8_t* q = p + 1;
        while (q < end && !(kByteClass[*q] & kDelimiter)) ++q;
        if (q < end || !more) {
          pos = cursor.segment_offset() + static_cast<size_t>(p - base);
          cursor.set_segment_pos(static_cast<size_t>(q - base));
          return keyword_token(
              std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p)), out,
              kw);
        }
      }
    }
    cursor.set_segment_pos(static_cast<size_t>(p - base));
  }
  skip_whitespace();
  if (cursor.at_end()) return OperandStatus::End;
  pos = cursor.tell();
  const int c = cursor.peek();
  auto keyword = [&](Keyword::Kind k, size_t len) {
    cursor.advance(len);
    kw.set_unit(k);
    return OperandStatus::Keyword;
  };
  auto number = [&] {
    if (!parse_number(out)) return fail(PdfError::token_error(pos, "invalid number"));
    return OperandStatus::Operand;
  };
  auto string_from = [&](std::optional<PdfError> err, size_t start) {
    if (err) return fail(std::move(*err));
    out = ContentOperand::make_string(start, sink.size() - start);
    return OperandStatus::Operand;
  };
  switch (c) {
    case '/':
      cursor.advance_one();
      out = parse_name(sink);
      return OperandStatus::Operand;
    case '(': {
      cursor.advance_one();
      const size_t start = sink.size();
      return string_from(parse_string(pos, sink), start);
    }
    case '<': {
      if (cursor.peek_at(1) == '<') return keyword(Keyword::Kind::DictStart, 2);
      cursor.advance_one();
      const size_t start = sink.size();
      return string_from(parse_hex_string(sink), start);
    }
    case '>':
      if (cursor.peek_at(1) == '>') return keyword(Keyword::Kind::DictEnd, 2);
      cursor.advance_one();
      kw = Keyword::unknown(">");
      return OperandStatus::Keyword;
    case '[': return keyword(Keyword::Kind::ArrayStart, 1);
    case ']': return keyword(Keyword::Kind::ArrayEnd, 1);
    case '{': return keyword(Keyword::Kind::BraceOpen, 1);
    case '}': return keyword(Keyword::Kind::BraceClose, 1);
    case '+':
    case '-': {
      int n = cursor.peek_at(1);
      if (is_digit(n) || n == '.') return number();
      return parse_keyword(out, kw);
    }
    case '.':
      if (is_digit(cursor.peek_at(1))) return number();
      return parse_keyword(out, kw);
    default:
      if (is_digit(c)) return number();
      return parse_keyword(out, kw);
  }
}

ContentOperand SegmentedContentLexer::parse_name(Bytes& raw) {
  const size_t start = raw.size();
  bool ascii = true;
  while (!cursor.at_end()) {
    int c = cursor.peek();
    if (is_keyword_end(c)) break;
    if (c == '#') {
      int h1 = hex_value(cursor.peek_at(1));
      int h2 = h1 >= 0 ? hex_value(cursor.peek_at(2)) : -1;
      if (h1 >= 0 && h2 >= 0) {
        raw.push_back(static_cast<uint8_t>(h1 * 16 + h2));
        ascii = ascii && raw.back() < 0x80;
        cursor.advance(3);
      } else {
        cursor.advance_one();  // a lone # is dropped
      }
      continue;
    }
    // The run of plain name bytes in this segment, in one go.
    ByteView s = cursor.current_slice();
    size_t i = 0;
    while (i < s.size() && s[i] != '#' && !is_keyword_end(s[i])) {
      ascii = ascii && s[i] < 0x80;
      ++i;
    }
    raw.insert(raw.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i));
    cursor.advance(i);
  }
  const size_t len = raw.size() - start;
  const bool utf8 =
      ascii || is_valid_utf8(std::string_view(reinterpret_cast<const char*>(raw.data() + start), len));
  return ContentOperand::make_name(start, len, utf8);
}

std::optional<PdfError> SegmentedContentLexer::parse_string(size_t open_pos, Bytes& out) {
  if (unclosed_.unclosed(open_pos)) {
    cursor.set_pos(cursor.total_len());  // where the scan would have ended
    return PdfError::unexpected_eof();
  }
  const size_t start = out.size();
  auto unterminated = [&] {
    out.resize(start);
    if (!unclosed_.covers(open_pos)) unclosed_ = UnclosedStrings::build(cursor.segments(), open_pos);
    return std::optional<PdfError>(PdfError::unexpected_eof());
  };
  int depth = 1;
  while (true) {
    if (cursor.at_end()) return unterminated();
    // Copy the plain bytes of this segment up to the next special byte.
    ByteView s = cursor.current_slice();
    size_t i = 0;
    while (i < s.size() && s[i] != '(' && s[i] != ')' && s[i] != '\\') ++i;
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i));
    cursor.advance(i);
    if (i == s.size()) continue;
    int c = cursor.advance_one();
    if (c == '(') {
      ++depth;
      out.push_back('(');
    } else if (c == ')') {
      if (--depth == 0) return std::nullopt;
      out.push_back(')');
    } else {  // backslash
      int e = cursor.advance_one();
      switch (e) {
        case -1: return unterminated();
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back(0x08); break;
        case 'f': out.push_back(0x0C); break;
        case '\n': break;
        case '\r':
          if (cursor.peek() == '\n') cursor.advance_one();
          break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2; ++k) {
              int d = cursor.peek();
              if (d < '0' || d > '7') break;
              v = v * 8 + (d - '0');
              cursor.advance_one();
            }
            out.push_back(static_cast<uint8_t>(v & 0xFF));
          } else {
            out.push_back(static_cast<uint8_t>(e));  // ( ) \ and any other byte
          }
      }
    }
  }
}

namespace {

// Byte sources for the scanners below: the cursor itself, or the current
// segment's bytes when the token is known to end inside that segment (no
// per-byte segment bookkeeping then). Both read the same bytes.
class CursorSource {
 public:
  explicit CursorSource(SegmentedCursor& c) : c_(c) {}
  int peek() const { return c_.peek(); }
  int advance_one() { return c_.advance_one(); }
  void finish() {}

 private:
  SegmentedCursor& c_;
};

class SliceSource {
 public:
  SliceSource(SegmentedCursor& c, ByteView s) : c_(c), p_(s.data()), begin_(s.data()), end_(s.data() + s.size()) {}
  int peek() const { return p_ < end_ ? *p_ : -1; }
  int advance_one() { return p_ < end_ ? *p_++ : -1; }
  // Moves the cursor past what was read.
  void finish() { c_.advance(static_cast<size_t>(p_ - begin_)); }
  // Whether the scan reached the end of the segment's bytes.
  bool exhausted() const { return p_ == end_; }

 private:
  SegmentedCursor& c_;
  const uint8_t* p_;
  const uint8_t* begin_;
  const uint8_t* end_;
};

// Decodes a hex string at the source into `out`; false when the content
// ends first. The caller moves the cursor (Source::finish).
template <class Source>
bool scan_hex_string(Source& src, Bytes& out) {
  int high = -1;
  while (true) {
    int c = src.peek();
    if (c < 0) return false;
    if (is_content_whitespace(c)) {
      src.advance_one();
      continue;
    }
    if (c == '>') {
      src.advance_one();
      break;
    }
    int v = hex_value(c);
    if (v < 0) break;  // ends early, not consumed
    src.advance_one();
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<uint8_t>(high * 16));
  return true;
}

}  // namespace

std::optional<PdfError> SegmentedContentLexer::parse_hex_string(Bytes& out) {
  // Read once from this segment's bytes; only a string that runs up to the
  // end of a segment with a successor is read again across the boundary.
  const size_t start = out.size();
  const ByteView s = cursor.current_slice();
  const void* close = s.empty() ? nullptr : std::memchr(s.data(), '>', s.size());
  const size_t span = close ? static_cast<size_t>(static_cast<const uint8_t*>(close) - s.data())
                            : s.size();
  // The digits stand before the first '>', so the bytes fit in span / 2 + 1.
  out.resize(start + span / 2 + 1);
  uint8_t* w = out.data() + start;
  const uint8_t* p = s.data();
  const uint8_t* const end = p + s.size();
  int high = -1;
  bool closed = false;
  while (p < end) {
    const uint8_t c = *p;
    const uint8_t v = kHexValue[c];
    if (v != 0xFF) {
      ++p;
      if (high < 0) {
        high = v;
      } else {
        *w++ = static_cast<uint8_t>(high * 16 + v);
        high = -1;
      }
    } else if (kByteClass[c] & kSpace) {
      ++p;
    } else {
      closed = true;  // ends at '>' (taken) or early at another byte (left)
      if (c == '>') ++p;
      break;
    }
  }
  if (closed && high >= 0) *w++ = static_cast<uint8_t>(high * 16);
  out.resize(static_cast<size_t>(w - out.data()));
  if (p == end && cursor.has_next_segment()) {
    out.resize(start);
    CursorSource across(cursor);
    closed = scan_hex_string(across, out);
  } else if (closed) {
    cursor.advance(static_cast<size_t>(p - s.data()));
  }
  if (!closed) {
    out.resize(start);
    return PdfError::unexpected_eof();
  }
  return std::nullopt;
}

namespace {

// Reads a number at the source; false when it has no digit at all. The
// caller moves the cursor (Source::finish).
template <class Source, class Out>
bool scan_number(Source& src, Out& out) {
  bool negative = false;
  int c = src.peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    src.advance_one();
  }
  uint64_t value = 0;
  double value_real = 0.0;  // tracks the integer part once it overflows
  bool overflow = false;
  bool any_digit = false;
  while (is_digit(c = src.peek())) {
    int d = c - '0';
    if (!overflow && value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - d) / 10) {
      overflow = true;
      value_real = static_cast<double>(value);
    }
    if (overflow)
      value_real = value_real * 10.0 + d;
    else
      value = value * 10 + static_cast<uint64_t>(d);
    any_digit = true;
    src.advance_one();
  }
  if (src.peek() != '.') {
    if (!any_digit) return false;
    if (overflow) {
      out.set_real(negative ? -value_real : value_real);
    } else {
      int64_t v = static_cast<int64_t>(value);
      out.set_int(negative ? -v : v);
    }
    return true;
  }
  src.advance_one();
  uint64_t fraction = 0;
  int n = 0;
  bool any_fraction = false;
  while (is_digit(c = src.peek())) {
    if (n < kMaxFractionDigits) {
      fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
      ++n;
    }
    any_fraction = true;
    src.advance_one();
  }
  if (!any_digit && !any_fraction) return false;
  double result = overflow ? value_real : static_cast<double>(value);
  if (n > 0) {
    double p = 1.0;
    for (int k = 0; k < n; ++k) p *= 10.0;
    result += static_cast<double>(fraction) / p;
  }
  out.set_real(negative ? -result : result);
  return true;
}

}  // namespace

bool SegmentedContentLexer::parse_number(ContentOperand& out) {
  // Read once from this segment's bytes; only a number that runs up to the
  // end of a segment with a successor is read again across the boundary.
  const ByteView s = cursor.current_slice();
  SliceSource slice(cursor, s);
  bool ok = scan_number(slice, out);
  if (slice.exhausted() && cursor.has_next_segment()) {
    CursorSource across(cursor);
    ok = scan_number(across, out);
  } else {
    slice.finish();
  }
  return ok;
}

namespace {

bool ends_at_boundary(std::string_view run, int next) {
  if (!(is_digit(next) || next == '+' || next == '-' || next == '.')) return false;
  if (run == "d" && (next == '0' || next == '1')) return false;  // may be d0 or d1
  if (run == "true" || run == "false") return true;
  return Keyword::lookup(run) != Keyword::Kind::Unknown;
}

}  // namespace

SegmentedContentLexer::OperandStatus SegmentedContentLexer::parse_keyword(ContentOperand& out, Keyword& kw) {
  ByteView s = cursor.current_slice();
  size_t i = 0;
  while (i < s.size() && !is_keyword_end(s[i])) ++i;
  std::string_view run(reinterpret_cast<const char*>(s.data()), i);
  if (i < s.size() || !cursor.has_next_segment() ||
      ends_at_boundary(run, cursor.first_of_next_segment())) {
    cursor.advance(i);
    return keyword_token(run, out, kw);
  }
  // The run crosses a stream boundary: gather it across segments.
  scratch_.assign(run);
  cursor.advance(i);
  while (!cursor.at_end()) {
    ByteView r = cursor.current_slice();
    size_t k = 0;
    while (k < r.size() && !is_keyword_end(r[k])) ++k;
    scratch_.append(reinterpret_cast<const char*>(r.data()), k);
    cursor.advance(k);
    if (k < r.size()) break;
  }
  return keyword_token(scratch_, out, kw);
}

namespace {

// One white-space byte, CR LF counting as one end-of-line.
void skip_one_whitespace(SegmentedCursor& cursor) {
  const int c = cursor.peek();
  if (!is_content_whitespace(c)) return;
  cursor.advance_one();
  if (c == '\r' && cursor.peek() == '\n') cursor.advance_one();
}

// Moves past `marker` and one white-space byte when the marker stands at the
// cursor followed by white space or the end of the content.
bool take_end_marker(SegmentedCursor& cursor, ByteView marker) {
  if (!cursor.match_bytes(marker)) return false;
  const int after = cursor.peek_at(marker.size());
  if (after >= 0 && !is_content_whitespace(after)) return false;
  cursor.advance(marker.size());
  if (is_content_whitespace(cursor.peek())) cursor.advance_one();
  return true;
}

}  // namespace

Bytes SegmentedContentLexer::read_inline_data(ByteView marker, std::optional<uint64_t> known_len) {
  Bytes data;
  skip_one_whitespace(cursor);
  if (known_len && *known_len <= cursor.total_len() - cursor.tell()) {
    // Binary data may hold anything, the marker included: take exactly the
    // declared bytes when the marker follows them.
    const size_t start = cursor.tell();
    size_t left = static_cast<size_t>(*known_len);
    data.reserve(left);
    while (left > 0 && !cursor.at_end()) {
      ByteView s = cursor.current_slice();
      const size_t n = std::min(left, s.size());
      data.insert(data.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
      cursor.advance(n);
      left -= n;
    }
    while (is_content_whitespace(cursor.peek())) cursor.advance_one();
    if (take_end_marker(cursor, marker)) return data;
    data.clear();
    cursor.set_pos(start);
  }
  const int m0 = marker.size() > 0 ? marker[0] : -1;
  while (!cursor.at_end()) {
    // Copy bytes that cannot start the marker in bulk.
    ByteView s = cursor.current_slice();
    size_t i = 0;
    while (i < s.size() && s[i] != m0) ++i;
    data.insert(data.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i));
    cursor.advance(i);
    if (cursor.at_end()) break;
    if (take_end_marker(cursor, marker)) break;
    data.push_back(static_cast<uint8_t>(cursor.advance_one()));
  }
  // Only the end-of-line written before the marker; data may end in CR or LF.
  if (!data.empty() && data.back() == '\n') data.pop_back();
  if (!data.empty() && data.back() == '\r') data.pop_back();
  return data;
}

}  // namespace vostrel
