#include "utils/float_min_max.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vostrel {
namespace {

// Called through pointers the compiler cannot see through, so the library's
// own code runs rather than a folded or inlined variant.
double (*volatile libm_min)(double, double) = ::fmin;
double (*volatile libm_max)(double, double) = ::fmax;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

void expect_same(double a, double b) {
  EXPECT_EQ(bits(float_min(a, b)), bits(libm_min(a, b))) << std::hex << bits(a) << " " << bits(b);
  EXPECT_EQ(bits(float_max(a, b)), bits(libm_max(a, b))) << std::hex << bits(a) << " " << bits(b);
}

TEST(FloatMinMax, SameBitsAsTheLibraryOnSpecialValues) {
  const std::vector<uint64_t> specials = {
      0x0000000000000000,  // +0
      0x8000000000000000,  // -0
      0x3ff0000000000000,  // 1
      0xbff0000000000000,  // -1
      0x0000000000000001,  // smallest subnormal
      0x7ff0000000000000,  // +inf
      0xfff0000000000000,  // -inf
      0x7ff8000000000000,  // quiet NaN
      0xfff8000000000000,  // negative quiet NaN
      0x7ff8000000000123,  // quiet NaN with a payload
      0x7ff0000000000001,  // signalling NaN
      0xfff0000000000042,  // negative signalling NaN
  };
  for (uint64_t a : specials) {
    for (uint64_t b : specials) expect_same(std::bit_cast<double>(a), std::bit_cast<double>(b));
  }
}

TEST(FloatMinMax, SameBitsAsTheLibraryOnRandomBits) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    uint64_t a = rng(), b = rng();
    if (i % 3 == 0) a = (a & 0x800FFFFFFFFFFFFF) | 0x7FF0000000000000;  // NaN or infinity
    if (i % 5 == 0) b = a ^ (rng() & 0x8000000000000001);               // near-ties
    expect_same(std::bit_cast<double>(a), std::bit_cast<double>(b));
  }
}

}  // namespace
}  // namespace vostrel
