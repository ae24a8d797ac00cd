#include "utils/number_format.h"

#include <charconv>
#include <cmath>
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

}  // namespace

void append_fixed3(std::string& out, double v) {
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
