/*
 * Splits a byte buffer into PostScript-style tokens, each returned with the offset of its first
 * byte. next_token skips white space and comments, stores that offset in token_pos_ and picks a
 * reader by the first byte; the readers scan from token_pos_ and move pos_ past what they took, so
 * token_pos_ must be set before a reader runs. Names come out as UTF-8 text and strings as raw
 * bytes. The hex-string decoder and the name conversion are free functions that work without a
 * parser.
 */
#include "parser/ps_base_parser.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "parser/ps_char_class.h"

namespace vostrel {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// acc * 10 + digit without overflow; false when it would exceed int64 max.
inline bool accumulate_digit(int64_t& acc, int digit) {
  // The bound is checked before multiplying, as signed overflow is undefined. After
  // 922337203685477580 a 7 is accepted and gives int64 max, while an 8 is refused and acc stays
  // unchanged.
  if (acc > (kInt64Max - digit) / 10) return false;
  acc = acc * 10 + digit;
  return true;
}

std::string_view text_of(const uint8_t* p, size_t n) {
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

}  // namespace

PSBaseParser PSBaseParser::from_bytes(ByteView data) {
  return PSBaseParser(PSData::shared(SharedBytes::copy_of(data)));
}
PSBaseParser PSBaseParser::from_bytes(std::string_view data) {
  return PSBaseParser(PSData::shared(SharedBytes::copy_of(data)));
}
PSBaseParser PSBaseParser::new_shared(SharedBytes buffer) {
  return PSBaseParser(PSData::shared(std::move(buffer)));
}
// A ByteView owns nothing, so the caller must keep the buffer alive while the parser is in use.
PSBaseParser PSBaseParser::new_borrowed(ByteView data) {
  return PSBaseParser(PSData::borrowed(data));
}

ByteView PSBaseParser::remaining() const {
  if (pos_ >= data_.size()) return {};
  return ByteView(data_.data() + pos_, data_.size() - pos_);
}

bool PSBaseParser::skip_whitespace() {
  const uint8_t* d = data_.data();
  const size_t n = data_.size();
  while (pos_ < n) {
    const uint8_t c = d[pos_];
    if (is_ps_whitespace(c)) {
      ++pos_;
    } else if (c == '%') {
      // Up to and including the first line-end byte (one byte only).
      ++pos_;
      while (pos_ < n && d[pos_] != '\r' && d[pos_] != '\n') ++pos_;
      // After CR LF, the LF left over is skipped as white space on the next round.
      if (pos_ < n) ++pos_;
    } else {
      return true;
    }
  }
  return false;
}

Result<std::optional<PositionedToken>> PSBaseParser::next_token() {
  if (!skip_whitespace()) return std::optional<PositionedToken>();
  const uint8_t* d = data_.data();
  const size_t n = data_.size();
  token_pos_ = pos_;
  const uint8_t c = d[pos_];
  const bool has_next = pos_ + 1 < n;
  const uint8_t next = has_next ? d[pos_ + 1] : 0;

  auto done = [this](PSToken t) -> Result<std::optional<PositionedToken>> {
    return std::optional<PositionedToken>(std::in_place, token_pos_, std::move(t));
  };
  auto keyword = [&](Keyword::Kind k, size_t len) {
    pos_ += len;
    return done(PSToken::make_keyword(Keyword(k)));
  };

  switch (c) {
    case '(': {
      auto r = parse_string();
      if (!r.ok()) return std::move(r).error();
      return done(std::move(r).value());
    }
    case '/':
      return done(parse_literal());
    case '<':
      if (has_next && next == '<') return keyword(Keyword::Kind::DictStart, 2);
      {
        auto r = parse_hex_string();
        if (!r.ok()) return std::move(r).error();
        return done(std::move(r).value());
      }
    case '>':
      if (has_next && next == '>') return keyword(Keyword::Kind::DictEnd, 2);
      ++pos_;
      return done(PSToken::make_keyword(Keyword::unknown(">")));
    case ')':
      ++pos_;
      return done(PSToken::make_keyword(Keyword::unknown(")")));
    case '[': return keyword(Keyword::Kind::ArrayStart, 1);
    case ']': return keyword(Keyword::Kind::ArrayEnd, 1);
    case '{': return keyword(Keyword::Kind::BraceOpen, 1);
    case '}': return keyword(Keyword::Kind::BraceClose, 1);
    case '+':
    case '-':
      // A sign starts a number when a digit or dot follows, as in "-5" or "+.5"; otherwise it
      // begins a word. "-." with no digit after it also goes to parse_number and fails there.
      if (has_next && (is_ps_digit(next) || next == '.')) break;
      return done(parse_keyword());
    case '.':
      if (has_next && is_ps_digit(next)) break;
      return done(parse_keyword());
    default:
      if (is_ps_digit(c)) break;
      return done(parse_keyword());
  }
  auto r = parse_number();
  if (!r.ok()) return std::move(r).error();
  return done(std::move(r).value());
}

// Parentheses nest: depth counts the open ones, so "(a(b)c)" yields a(b)c, and just the closer met
// at depth 1 ends the string. pos_ changes only on the way out.
Result<PSToken> PSBaseParser::parse_string() {
  const uint8_t* d = data_.data();
  const size_t n = data_.size();
  size_t p = token_pos_ + 1;
  int depth = 1;
  Bytes out;
  while (p < n) {
    const uint8_t c = d[p];
    if (c == '\\') {
      // A backslash as the last byte has nothing to escape; the string is unterminated and ends
      // below as an error.
      if (p + 1 >= n) break;
      const uint8_t e = d[p + 1];
      p += 2;
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back(0x08); break;
        case 'f': out.push_back(0x0C); break;
        // An escaped line end vanishes, joining the two lines; CR LF counts as one.
        case '\n': break;
        case '\r':
          if (p < n && d[p] == '\n') ++p;
          break;
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
          unsigned v = e - '0';
          // Takes at most two more octal digits: "\0053" gives byte 5 and then the character 3.
          // "\777" is 511, cut to 255 by the mask.
          for (int k = 0; k < 2 && p < n && d[p] >= '0' && d[p] <= '7'; ++k, ++p)
            v = v * 8 + (d[p] - '0');
          out.push_back(static_cast<uint8_t>(v & 0xFF));
          break;
        }
        default:  // "(", ")", "\" and any other byte stand for themselves
          out.push_back(e);
          break;
      }
    } else if (c == '(') {
      ++depth;
      out.push_back(c);
      ++p;
    } else if (c == ')') {
      if (depth == 1) {
        pos_ = p + 1;
        return PSToken::make_string(std::move(out));
      }
      --depth;
      out.push_back(c);
      ++p;
    } else {
      // Copy the run of ordinary bytes at once.
      size_t q = p + 1;
      while (q < n && d[q] != '\\' && d[q] != '(' && d[q] != ')') ++q;
      out.insert(out.end(), d + p, d + q);
      p = q;
    }
  }
  // The rest of the input is given up, so the next call reports the end rather than this error
  // again.
  pos_ = n;
  return PdfError::unexpected_eof();
}

// A "/" followed directly by a delimiter or the end of input gives the empty name.
PSToken PSBaseParser::parse_literal() {
  const uint8_t* d = data_.data();
  const size_t n = data_.size();
  size_t p = token_pos_ + 1;
  // Fast path: plain ASCII without escapes is its own text.
  size_t q = p;
  while (q < n && !is_ps_delimiter(d[q]) && d[q] != '#' && d[q] < 0x80) ++q;
  if (q >= n || is_ps_delimiter(d[q])) {
    pos_ = q;
    return PSToken::make_literal(std::string(text_of(d + p, q - p)));
  }
  std::string out(text_of(d + p, q - p));
  p = q;
  while (p < n && !is_ps_delimiter(d[p])) {
    uint8_t c = d[p];
    if (c == '#') {
      int hi = p + 1 < n ? ps_hex_value(d[p + 1]) : -1;
      int lo = p + 2 < n ? ps_hex_value(d[p + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        // A decoded byte isn't tested as a delimiter: "/A#2FB" is the single name A/B.
        c = static_cast<uint8_t>(hi * 16 + lo);
        p += 3;
      } else {
        // A stray "#" is dropped; the byte after it is taken as it is.
        ++p;
        if (p >= n || is_ps_delimiter(d[p])) break;
        // "/A#G" gives AG. In "/##41" the second "#" is taken plainly, so the name is #41.
        c = d[p++];
      }
    } else {
      ++p;
    }
    // A byte from 0x80 up is written as the UTF-8 form of the code point with that number: 0xE9
    // becomes C3 A9. append_name_from_bytes does the same, and the two must agree for names to
    // compare equal.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  pos_ = p;
  return PSToken::make_literal(std::move(out));
}

Result<PSToken> PSBaseParser::parse_hex_string() {
  auto r = decode_hex_string(data_.span(), token_pos_);
  if (!r.ok()) {
    // Unlike an unterminated "(" string, a failed hex string leaves the position at its "<", so a
    // repeated call fails again.
    pos_ = token_pos_;
    return std::move(r).error();
  }
  auto [bytes, stop] = std::move(r).value();
  pos_ = stop;
  return PSToken::make_string(std::move(bytes));
}

// Gathers whole and fractional digits as two integers and scales once at the end. When either has
// too many digits for int64, the scan still runs to the end of the number and the text goes to
// from_chars.
Result<PSToken> PSBaseParser::parse_number() {
  const uint8_t* d = data_.data();
  const size_t n = data_.size();
  size_t p = token_pos_;
  bool negative = false;
  if (d[p] == '+' || d[p] == '-') {
    negative = d[p] == '-';
    ++p;
  }
  int64_t whole = 0;
  bool overflow = false;
  bool whole_digits = false;
  while (p < n && is_ps_digit(d[p])) {
    whole_digits = true;
    if (!overflow && !accumulate_digit(whole, d[p] - '0')) overflow = true;
    ++p;
  }
  bool has_dot = false;
  int64_t frac = 0;
  size_t frac_digits = 0;
  if (p < n && d[p] == '.') {
    has_dot = true;
    ++p;
    while (p < n && is_ps_digit(d[p])) {
      if (!overflow && !accumulate_digit(frac, d[p] - '0')) overflow = true;
      ++frac_digits;
      ++p;
    }
  }
  if (!whole_digits && frac_digits == 0) return PdfError::token_error(token_pos_, "invalid number");
  // No delimiter is required after a number: "12abc" is 12 followed by the word abc.
  pos_ = p;

  if (!overflow) {
    if (!has_dot) return PSToken::make_int(negative ? -whole : whole);
    double v = static_cast<double>(whole);
    if (frac_digits > 0) {
      double scale = 1.0;
      for (size_t i = 0; i < frac_digits; ++i) scale *= 10.0;
      // Leading zeros count through frac_digits: "1.05" has frac 5 and scale 100.
      v += static_cast<double>(frac) / scale;
    }
    // The sign is applied last, as a whole part of 0 can't carry it in "-0.5".
    return PSToken::make_real(negative ? -v : v);
  }

  // Too many digits for the fast path: the standard decimal conversion.
  const std::string_view text = text_of(d + token_pos_, p - token_pos_);
  std::string_view digits = text;
  // from_chars accepts a leading minus but not a plus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  if (has_dot) {
    double v = 0;
    auto r = std::from_chars(first, last, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != last)
      return PdfError::token_error(token_pos_, "invalid real: " + std::string(text));
    return PSToken::make_real(v);
  }
  int64_t v = 0;
  // -9223372036854775808 comes this way: its magnitude overflows whole, yet the value fits and
  // stays an integer.
  auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc() && r.ptr == last) return PSToken::make_int(v);
  // Beyond 64 bits: the real the digits denote, as writers of such numbers
  // (page-piece data, ids) expect, rather than losing the whole object.
  double big = 0;
  auto rr = std::from_chars(first, last, big, std::chars_format::fixed);
  if (rr.ec != std::errc() || rr.ptr != last)
    return PdfError::token_error(token_pos_, "invalid int: " + std::string(text));
  return PSToken::make_real(big);
}

PSToken PSBaseParser::parse_keyword() {
  const uint8_t* d = data_.data();
  const size_t n = data_.size();
  size_t p = token_pos_;
  while (p < n && !is_ps_delimiter(d[p])) ++p;
  pos_ = p;
  const std::string_view word = text_of(d + token_pos_, p - token_pos_);
  // Booleans become their own token type here, while null stays a keyword.
  if (word == "true") return PSToken::make_bool(true);
  if (word == "false") return PSToken::make_bool(false);
  return PSToken::make_keyword(Keyword::from_bytes(word));
}

void append_name_from_bytes(std::string& out, ByteView bytes) {
  for (uint8_t c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::string name_from_bytes(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_name_from_bytes(out, bytes);
  return out;
}

namespace {

// Byte classes of hex strings: 0..15 a digit's value, then white space, then
// everything else (a terminator).
constexpr uint8_t kHexSpace = 16;
constexpr uint8_t kHexOther = 17;

constexpr std::array<uint8_t, 256> build_hex_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int v = ps_hex_value(static_cast<uint8_t>(c));
    t[c] = v >= 0 ? static_cast<uint8_t>(v)
                  : is_ps_whitespace(static_cast<uint8_t>(c)) ? kHexSpace : kHexOther;
  }
  return t;
}

constexpr auto kHexClasses = build_hex_classes();

}  // namespace

// start is the offset of the "<", which isn't checked. The result pairs the bytes with the offset
// where reading should resume.
Result<std::pair<Bytes, size_t>> decode_hex_string(ByteView data, size_t start) {
  const uint8_t* d = data.data();
  const size_t n = data.size();
  size_t p = start + 1;
  Bytes out;
  int high = -1;
  auto take = [&](uint8_t v) {
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  };
  while (p < n) {
    // Blocks of 16 bytes holding only digits and white space go in one pass.
    if (n - p >= 16) {
      bool plain = true;
      // The whole block is tested before a digit is taken, so a block holding a terminator falls
      // through untouched to the single-byte step below.
      for (size_t k = 0; k < 16; ++k) plain &= kHexClasses[d[p + k]] != kHexOther;
      if (plain) {
        for (size_t k = 0; k < 16; ++k) {
          const uint8_t v = kHexClasses[d[p + k]];
          // high lives outside the block, so a pair of digits may straddle two blocks or be split
          // by white space.
          if (v < 16) take(v);
        }
        p += 16;
        continue;
      }
    }
    const uint8_t c = d[p];
    const uint8_t v = kHexClasses[c];
    if (v < 16) {
      take(v);
      ++p;
    } else if (v == kHexSpace) {
      ++p;
    } else {
      if (c == '>') ++p;  // any other byte ends the string unconsumed
      // An odd last digit is taken as if a 0 followed: "<4A5>" gives 4A 50.
      if (high >= 0) out.push_back(static_cast<uint8_t>(high << 4));
      return std::pair<Bytes, size_t>(std::move(out), p);
    }
  }
  return PdfError::unexpected_eof();
}

}  // namespace vostrel
