// Real-number rules shared by the table stages. Minimum and maximum are the
// IEEE minNum and maxNum operations (a NaN operand gives way to the other
// operand), and folds start from +inf for a minimum and -inf for a maximum.
// Sorts are stable and never compare NaN keys with a raw `<`: keys order as
// numbers do, with every NaN equal to every other and after every number.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vostrel::reals {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline double min_num(double a, double b) { return std::fmin(a, b); }
inline double max_num(double a, double b) { return std::fmax(a, b); }

// Fold of minNum (maxNum) over `range`, projected by `proj`, from +inf (-inf).
template <class Range, class Proj>
double fold_min(const Range& range, Proj proj) {
  double out = kInf;
  for (const auto& e : range) out = min_num(out, proj(e));
  return out;
}
template <class Range, class Proj>
double fold_max(const Range& range, Proj proj) {
  double out = -kInf;
  for (const auto& e : range) out = max_num(out, proj(e));
  return out;
}

// Ascending order of reals with NaN last: a strict weak order, unlike `<`.
inline bool less_nan_last(double a, double b) {
  return !std::isnan(a) && (std::isnan(b) || a < b);
}
// Pairs: by the first component, then, when the firsts are equivalent
// (equal or both NaN), by the second.
inline bool less_nan_last(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  if (less_nan_last(a.first, b.first)) return true;
  if (less_nan_last(b.first, a.first)) return false;
  return less_nan_last(a.second, b.second);
}

// Stable ascending sort of `range` by `key(element)` (a real or a pair of
// reals) with NaN keys last; equal keys keep their order.
template <class Range, class KeyFn>
void stable_sort_by_key(Range& range, KeyFn key) {
  std::stable_sort(std::begin(range), std::end(range),
                   [&key](const auto& a, const auto& b) { return less_nan_last(key(a), key(b)); });
}

}  // namespace vostrel::reals
