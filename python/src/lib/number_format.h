// The two number forms of representations: plain (shortest round-trip
// decimal, never exponent, whole numbers without a fraction) and tuple form
// (at least one fractional digit, exponent outside 1e-4 <= |v| < 1e16).
#pragma once

#include <string>

namespace vostrel::py_bind {

std::string format_plain(double v);
std::string format_tuple(double v);

}  // namespace vostrel::py_bind
