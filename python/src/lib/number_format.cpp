/*
 * Turns doubles into text in two styles: one delegates entirely, the other switches to a compact
 * exponent form for very small or large magnitudes.
 */
#include "lib/number_format.h"

#include <charconv>
#include <cmath>

#include "utils/number_format.h"

namespace vostrel::py_bind {

namespace {

std::string special(double v) {
  // Tested first: NaN > 0 is false and would come out as "-inf".
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "inf" : "-inf";
}

}  // namespace

std::string format_plain(double v) { return format_shortest_fixed(v); }

std::string format_tuple(double v) {
  if (!std::isfinite(v)) return special(v);
  const double a = std::fabs(v);
  char buf[400];
  // Zero is excluded because it would pass the 1e-4 test; 0.0001 itself stays out of exponent
  // form.
  if (v != 0.0 && (a < 1e-4 || a >= 1e16)) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1.5e-05" -> "1.5e-5", "1e+16" -> "1e16".
    size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    size_t nz = exp.find_first_not_of('0');
    exp = nz == std::string::npos ? "0" : exp.substr(nz);
    return mant + "e" + (neg ? "-" : "") + exp;
  }
  return format_shortest_real(v);
}

}  // namespace vostrel::py_bind
