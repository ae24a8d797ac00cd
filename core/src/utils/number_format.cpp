#include "utils/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vostrel {

namespace {

// Room for the longest fixed form of a double (309 integer digits, or 324
// fractional digits for the smallest subnormal) and a sign.
constexpr size_t kFixedBufferSize = 400;

bool append_special(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
    return true;
  }
  return false;
}

// The three-decimal form of a finite v with |v| < 2^53, which is what the
// geometry of a page gives, without the general formatter (the hot spot of
// the markup writers). The double is m * 2^e with m an integer; with e < 0,
// m * 1000 fits in 64 bits and its quotient by 2^-e, rounded half to even on
// the exact remainder, is v * 1000 rounded as the general formatter rounds.
// Gives false for anything else.
bool append_fixed3_exact(std::string& out, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return false;
  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int e = biased == 0 ? -1074 : biased - 1075;
  if (e >= 0) return false;
  const int shift = -e;
  const uint64_t scaled = m * 1000;  // < 2^63
  uint64_t q = 0;
  if (shift < 64) {
    q = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }  // else v * 1000 < 1/2
  // Digits from the right: three decimals, the point, the whole part.
  char buf[32];
  char* p = buf + sizeof buf;
  for (int i = 0; i < 3; ++i, q /= 10) *--p = static_cast<char>('0' + q % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + q % 10);
    q /= 10;
  } while (q != 0);
  if (bits >> 63) *--p = '-';
  out.append(p, static_cast<size_t>(buf + sizeof buf - p));
  return true;
}

}  // namespace

void append_fixed3(std::string& out, double v) {
  if (append_fixed3_exact(out, v)) return;
  if (append_special(out, v)) return;
  char buf[kFixedBufferSize];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  out.append(buf, r.ptr);
}

std::string format_fixed3(double v) {
  std::string out;
  append_fixed3(out, v);
  return out;
}

void append_shortest_fixed(std::string& out, double v) {
  if (append_special(out, v)) return;
  char buf[kFixedBufferSize];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

std::string format_shortest_fixed(double v) {
  std::string out;
  append_shortest_fixed(out, v);
  return out;
}

std::string format_shortest_real(double v) {
  std::string out = format_shortest_fixed(v);
  if (std::isfinite(v) && out.find('.') == std::string::npos) out += ".0";
  return out;
}

int32_t trunc_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace vostrel
