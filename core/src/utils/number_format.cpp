#include "utils/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// 10^0 to 10^19.
constexpr auto kPowersOfTen = [] {
  std::array<uint64_t, 20> t{};
  uint64_t x = 1;
  for (uint64_t& v : t) {
    v = x;
    x *= 10;  // wraps after the last one, unused
  }
  return t;
}();

// "00" to "99".
constexpr auto kTwoDigits = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// "000" to "999", four bytes apart.
constexpr auto kThreeDigits = [] {
  std::array<char, 4000> t{};
  for (int i = 0; i < 1000; ++i) {
    t[4 * i] = static_cast<char>('0' + i / 100);
    t[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    t[4 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

}  // namespace

// The double is m * 2^e with m an integer. With e < 0 (|v| < 2^53), m * 1000
// fits in 64 bits, and its quotient by 2^-e rounded half to even on the exact
// remainder is v * 1000 rounded as the general formatter rounds; no
// floating-point arithmetic is involved.
char* put_fixed3(char* out, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7FF;
  // e >= 0, infinities and NaN included.
  if (biased >= 1075) return nullptr;
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const unsigned shift = biased == 0 ? 1074 : 1075 - biased;  // -e, at least 1
  const uint64_t scaled = m * 1000;  // < 2^63
  uint64_t q = 0;
  if (shift < 64) {
    q = scaled >> shift;
    // The remainder's bits at the top: above 2^63 it is over half.
    const uint64_t rest = scaled << (64 - shift);
    const uint64_t half = uint64_t{1} << 63;
    // Without branches: the remainder is as often above half as below.
    q += static_cast<uint64_t>(rest > half) | (static_cast<uint64_t>(rest == half) & q & 1);
  }  // else v * 1000 < 1/2
  char* p = out;
  if (bits >> 63) *p++ = '-';
  const uint64_t whole = q / 1000;
  const auto thousandths = static_cast<unsigned>(q - whole * 1000);
  if (whole < 1000) {
    // What a page holds: up to three digits before the point, written as
    // three and then the leading zeros skipped.
    const auto w = static_cast<unsigned>(whole);
    const unsigned skip = static_cast<unsigned>(w < 100) + static_cast<unsigned>(w < 10);
    std::memcpy(p, &kThreeDigits[4 * w + skip], 4);
    p += 3 - skip;
  } else {
    int digits = 4;
    while (digits < 20 && whole >= kPowersOfTen[digits]) ++digits;
    char* end = p + digits;
    // The whole part from the right, two digits at a time.
    uint64_t rest = whole;
    while (rest >= 100) {
      end -= 2;
      std::memcpy(end, &kTwoDigits[2 * (rest % 100)], 2);
      rest /= 100;
    }
    if (rest >= 10) {
      std::memcpy(end - 2, &kTwoDigits[2 * rest], 2);
    } else {
      end[-1] = static_cast<char>('0' + rest);
    }
    p += digits;
  }
  *p++ = '.';
  std::memcpy(p, &kThreeDigits[4 * thousandths], 3);
  return p + 3;
}

void append_fixed3(std::string& out, double v) {
  char quick[kFixed3Room];
  if (char* end = put_fixed3(quick, v)) {
    out.append(quick, static_cast<size_t>(end - quick));
    return;
  }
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
