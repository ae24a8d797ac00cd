/*
 * Turns PDF objects into plain numbers and small fixed groups of numbers, with nullopt as the one
 * sign of failure. Single values go through safe_float, which hands strings to parse_decimal_real;
 * that parser checks the syntax first, then converts, then settles results outside the range of a
 * double. The triple and quadruple helpers stack on safe_float, and the colour, rectangle and
 * matrix functions stack on those. A group is therefore all or nothing: one element that can't be
 * read discards the whole result.
 */
#include "utils/safe_coercions.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vostrel {

namespace {

// Folds only ASCII A-Z in `a`, without consulting the locale; `lower` is compared as it stands, so
// it must already be lower case.
bool equals_ignore_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> parse_decimal_real(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    // The sign is taken off here and put back on the result, because std::from_chars does not
    // accept a leading '+'. A second sign, as in "--5", stays in the body and fails the digit
    // check.
    body.remove_prefix(1);
  }
  if (equals_ignore_case(body, "inf") || equals_ignore_case(body, "infinity"))
    return std::nullopt;  // infinite
  // Has to come before the digit check, which would refuse it. Callers can thus receive a filled
  // optional that holds NaN.
  if (equals_ignore_case(body, "nan")) return negative ? -std::nan("") : std::nan("");

  // Check the syntax ourselves: the conversion below is more permissive.
  size_t i = 0;
  size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  // Refuses an empty body, a lone sign and a lone "."; "5." and ".5" both pass.
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused instead of being read
    // as 1.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v,
                           std::chars_format::general);
  if (r.ptr != body.data() + body.size()) return std::nullopt;
  // from_chars reports overflow and underflow with the same code and leaves `v` unchanged, so the
  // text itself must tell which one happened.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large is infinite (refused); too small is the nearest real, zero.
    bool any_nonzero = false;
    bool past_point = false;
    int leading = 0;  // decimal exponent of the first significant digit, roughly
    size_t e = body.find_first_of("eE");
    std::string_view mant = body.substr(0, e);
    for (char c : mant) {
      if (c == '.') {
        past_point = true;
        continue;
      }
      if (c != '0') {
        any_nonzero = true;
        break;
      }
      // Counts zeros between the point and the first non-zero digit: "0.001" gives -2.
      if (past_point) --leading;
    }
    if (!any_nonzero) return negative ? -0.0 : 0.0;
    size_t int_part = mant.find('.');
    if (int_part == std::string_view::npos) int_part = mant.size();
    long exp = 0;
    if (e != std::string_view::npos) {
      std::string_view es = body.substr(e + 1);
      if (!es.empty() && es.front() == '+') es.remove_prefix(1);
      auto er = std::from_chars(es.data(), es.data() + es.size(), exp);
      if (er.ec == std::errc::result_out_of_range) exp = es.front() == '-' ? -100000 : 100000;
    }
    // Count the significant integer digits to place the magnitude.
    size_t sig_int = 0;
    bool started = false;
    for (size_t k = 0; k < int_part; ++k) {
      if (mant[k] != '0') started = true;
      if (started) ++sig_int;
    }
    // Only the sign matters, since out-of-range values lie hundreds of powers of ten from 1.
    // "12e400" gives 2 + 0 + 400 = 402 and is refused; "0.001e-400" gives 0 - 2 - 400 = -402 and
    // becomes zero.
    const long magnitude = static_cast<long>(sig_int) + leading + exp;
    if (magnitude > 0) return std::nullopt;  // overflow: infinite
    return negative ? -0.0 : 0.0;
  }
  if (r.ec != std::errc()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  // Negating, rather than subtracting from zero, keeps "-0" as negative zero.
  return negative ? -v : v;
}

std::optional<int64_t> safe_int(const PDFObject& obj) {
  if (auto* i = obj.int_if()) return *i;
  return std::nullopt;
}

std::optional<double> safe_float(const PDFObject& obj) {
  // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
  if (auto* i = obj.int_if()) return static_cast<double>(*i);
  if (auto* r = obj.real_if()) return *r;
  if (auto* s = obj.string_if())
    return parse_decimal_real(std::string_view(reinterpret_cast<const char*>(s->data()), s->size()));
  return std::nullopt;
}

std::optional<std::array<double, 3>> safe_float_triple(const PDFObject& a, const PDFObject& b,
                                                       const PDFObject& c) {
  auto x = safe_float(a);
  if (!x) return std::nullopt;
  auto y = safe_float(b);
  if (!y) return std::nullopt;
  auto z = safe_float(c);
  if (!z) return std::nullopt;
  return std::array<double, 3>{*x, *y, *z};
}

std::optional<std::array<double, 4>> safe_float_quadruple(const PDFObject& a,
                                                          const PDFObject& b,
                                                          const PDFObject& c,
                                                          const PDFObject& d) {
  auto t = safe_float_triple(a, b, c);
  if (!t) return std::nullopt;
  auto w = safe_float(d);
  if (!w) return std::nullopt;
  return std::array<double, 4>{(*t)[0], (*t)[1], (*t)[2], *w};
}

std::optional<std::array<double, 3>> safe_rgb(const PDFObject& r, const PDFObject& g,
                                              const PDFObject& b) {
  return safe_float_triple(r, g, b);
}

std::optional<std::array<double, 4>> safe_cmyk(const PDFObject& c, const PDFObject& m,
                                               const PDFObject& y, const PDFObject& k) {
  return safe_float_quadruple(c, m, y, k);
}

std::optional<Rect> safe_rect(const PDFObject& x0, const PDFObject& y0, const PDFObject& x1,
                              const PDFObject& y1) {
  auto q = safe_float_quadruple(x0, y0, x1, y1);
  if (!q) return std::nullopt;
  return Rect{(*q)[0], (*q)[1], (*q)[2], (*q)[3]};
}

std::optional<Rect> safe_rect_list(const PDFObject& obj) {
  const PDFArray* a = obj.array_if();
  // The size check must precede the indexing below; elements after the fourth are ignored,
  // whatever their type.
  if (!a || a->size() < 4) return std::nullopt;
  return safe_rect((*a)[0], (*a)[1], (*a)[2], (*a)[3]);
}

std::optional<Matrix> safe_matrix(const PDFObject& a, const PDFObject& b, const PDFObject& c,
                                  const PDFObject& d, const PDFObject& e, const PDFObject& f) {
  // The six values keep their argument order: four through the quadruple helper, then `e` and `f`
  // singly.
  auto q = safe_float_quadruple(a, b, c, d);
  if (!q) return std::nullopt;
  auto x = safe_float(e);
  if (!x) return std::nullopt;
  auto y = safe_float(f);
  if (!y) return std::nullopt;
  return Matrix{(*q)[0], (*q)[1], (*q)[2], (*q)[3], *x, *y};
}

}  // namespace vostrel
