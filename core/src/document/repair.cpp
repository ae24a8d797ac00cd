/*
 * Puts the corners of page boxes in ascending order by editing raw PDF bytes, without parsing the
 * file. repair_bytes copies the input and runs fix_box once per key; fix_box finds the arrays, and
 * reorder_box_content splits one into tokens, reads them as numbers only to compare them, and
 * swaps the token text. Because the original text and white space are reused, an array keeps its
 * length and nothing after it moves. An array that is not exactly four numbers stays as written.
 */
#include "document/repair.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

namespace vostrel::repair {
namespace {

bool is_white(uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// Folds only `a`, so `b` must be given in lower case.
bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// The decimal exponent of the leading significant digit of a validated number
// text (saturating), used only to tell overflow from underflow.
int64_t decimal_magnitude(std::string_view body) {
  int64_t point = -1;        // digits before the point
  int64_t first_nonzero = -1;  // index of the first non-zero digit
  int64_t digits = 0;
  size_t i = 0;
  for (; i < body.size() && body[i] != 'e' && body[i] != 'E'; ++i) {
    if (body[i] == '.') {
      point = digits;
      continue;
    }
    if (first_nonzero < 0 && body[i] != '0') first_nonzero = digits;
    ++digits;
  }
  if (point < 0) point = digits;
  // No exponent can make zero overflow, so 0e999 must not look large.
  if (first_nonzero < 0) return INT64_MIN / 2;  // zero
  // 1234.5 has point 4 and first_nonzero 0, giving 3; 0.0012 has 1 and 3, giving -3.
  const int64_t lead = point - first_nonzero - 1;
  int64_t exp = 0;
  if (i < body.size()) {
    ++i;
    bool neg = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) neg = body[i++] == '-';
    // Capped at every digit, so an exponent of any length cannot overflow.
    for (; i < body.size(); ++i) exp = std::min<int64_t>(exp * 10 + (body[i] - '0'), int64_t{1} << 40);
    if (neg) exp = -exp;
  }
  return lead + exp;
}

// A decimal number: sign, digits with an optional point (digits on at least
// one side), an optional exponent; or inf/infinity/nan with an optional sign.
// Every token of a box is ASCII here, so UTF-8 validity follows.
std::optional<double> parse_box_number(ByteView token) {
  std::string_view s(reinterpret_cast<const char*>(token.data()), token.size());
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    // from_chars accepts no leading plus, so the sign is taken off here and applied at the end.
    body.remove_prefix(1);
  }
  if (equals_ci(body, "inf") || equals_ci(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // NaN compares false with everything, so its pair is never swapped.
  if (equals_ci(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  size_t i = 0;
  size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // from_chars reports too large and too small alike and leaves v unchanged: 1e400 has magnitude
  // 400 and becomes infinity, 1e-400 has -400 and becomes zero.
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: an overflow orders as an infinity and an
    // underflow as zero.
    v = decimal_magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

}  // namespace

BoxTokens parse_tokens(ByteView content) {
  BoxTokens out;
  size_t i = 0;
  size_t pending = 0;
  while (i < content.size()) {
    if (is_white(content[i])) {
      ++i;
      continue;
    }
    const size_t tok_start = i;
    while (i < content.size() && !is_white(content[i])) ++i;
    // Separators and tokens in turn, then trailing, join back to exactly the input; all are views
    // into it.
    out.separators.push_back(content.subspan(pending, tok_start - pending));
    out.tokens.push_back(content.subspan(tok_start, i - tok_start));
    pending = i;
  }
  out.trailing = content.subspan(pending);
  return out;
}

std::optional<Bytes> reorder_box_content(ByteView content) {
  BoxTokens t = parse_tokens(content);
  if (t.tokens.size() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    auto n = parse_box_number(t.tokens[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // Tokens trade places while separators stay: 612 792 0 0 becomes 0 792 612 0 here and 0 0 612
  // 792 after the next line.
  if (v[0] > v[2]) std::swap(t.tokens[0], t.tokens[2]);
  if (v[1] > v[3]) std::swap(t.tokens[1], t.tokens[3]);
  Bytes out;
  out.reserve(content.size());
  for (int i = 0; i < 4; ++i) {
    out.insert(out.end(), t.separators[i].begin(), t.separators[i].end());
    out.insert(out.end(), t.tokens[i].begin(), t.tokens[i].end());
  }
  out.insert(out.end(), t.trailing.begin(), t.trailing.end());
  return out;
}

void fix_box(Bytes& data, std::string_view key) {
  const size_t n = data.size();
  size_t p = 0;
  while (p + key.size() <= n) {
    if (std::memcmp(data.data() + p, key.data(), key.size()) != 0) {
      ++p;
      continue;
    }
    p += key.size();
    while (p < n && is_white(data[p])) ++p;
    // An indirect box such as /MediaBox 5 0 R is left alone; the scan goes on from this byte.
    if (p >= n || data[p] != '[') continue;
    const size_t open = p;
    const void* close_ptr = open + 1 < n ? std::memchr(data.data() + open + 1, ']', n - open - 1) : nullptr;
    // No closing bracket remains in the data, so no later array could be complete either.
    if (close_ptr == nullptr) return;
    const size_t close = static_cast<size_t>(static_cast<const uint8_t*>(close_ptr) - data.data());
    ByteView content(data.data() + open + 1, close - open - 1);
    // The size check guards the in-place write; unchanged content is not written.
    if (auto fixed = reorder_box_content(content);
        fixed && fixed->size() == content.size() &&
        std::memcmp(fixed->data(), content.data(), content.size()) != 0) {
      std::memcpy(data.data() + open + 1, fixed->data(), fixed->size());
    }
    p = close + 1;
  }
}

Result<Bytes> repair_bytes(ByteView input) {
  Bytes copy(input.begin(), input.end());
  fix_box(copy, "/MediaBox");
  fix_box(copy, "/CropBox");
  return copy;
}

}  // namespace vostrel::repair
