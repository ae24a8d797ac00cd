// fmin and fmax as the C library computes them here, inline. The library's
// functions are calls the compiler cannot inline without giving up signed
// zeros and NaNs, and the box code calls them in its innermost loops. Same
// bits in every case: a number beside a NaN wins, a tie (also -0 beside +0)
// gives the second operand, two NaNs give the first one quieted, and a
// signalling NaN beside a number comes out quieted.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vostrel {

namespace float_min_max_detail {

inline constexpr uint64_t kQuietBit = uint64_t{1} << 51;

inline double quieted(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) | kQuietBit); }
inline bool is_signalling(double x) {
  return std::isnan(x) && (std::bit_cast<uint64_t>(x) & kQuietBit) == 0;
}

// At least one operand is NaN.
[[gnu::noinline]] inline double unordered(double a, double b) {
  if (std::isnan(a)) return (std::isnan(b) || is_signalling(a)) ? quieted(a) : b;
  return is_signalling(b) ? quieted(b) : a;
}

}  // namespace float_min_max_detail

// The ordered case compiles to one minsd/maxsd, no data-dependent branch.
inline double float_min(double a, double b) {
  if (std::isunordered(a, b)) [[unlikely]] return float_min_max_detail::unordered(a, b);
  return a < b ? a : b;
}

inline double float_max(double a, double b) {
  if (std::isunordered(a, b)) [[unlikely]] return float_min_max_detail::unordered(a, b);
  return a > b ? a : b;
}

}  // namespace vostrel
