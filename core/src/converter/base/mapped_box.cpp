/*
 * Maps a box through a matrix with fused multiply-adds, choosing at run time between the
 * processor's instruction and std::fma.
 */
#include "converter/base/mapped_box.h"

#include "utils/cpu_features.h"

namespace vostrel {

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Only this function is compiled for FMA, so call it only once has_hw_fma() is true; other
// processors fault on the instruction.
__attribute__((target("fma"))) Rect mapped_box_hw(const Matrix& m, const Rect& r) {
  return mapped_box_with(m, r, [](double a, double b, double c) { return __builtin_fma(a, b, c); });
}

bool has_hw_fma() { return cpu_features().fma; }
#else
Rect mapped_box_hw(const Matrix& m, const Rect& r) {
  return mapped_box_with(m, r, [](double a, double b, double c) { return std::fma(a, b, c); });
}
bool has_hw_fma() { return false; }
#endif

}  // namespace

Rect mapped_box_general(const Matrix& m, const Rect& r) {
  if (has_hw_fma()) return mapped_box_hw(m, r);
  return mapped_box_with(m, r, [](double a, double b, double c) { return std::fma(a, b, c); });
}

}  // namespace vostrel
