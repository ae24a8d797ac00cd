/*
 * Pins down the text forms of doubles, the clamped conversion to int32_t and the control
 * characters dropped from markup. Tables fix the edge cases of each function. The three-decimal
 * formatter is also compared with std::to_chars on 200000 generated values and a list of
 * hand-picked ones, each tried with both signs.
 */
#include "utils/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "utils/text_helpers.h"

namespace vostrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberFormat, Fixed3) {
  struct Case {
    double v;
    const char* expected;
  };
  // A negative value that rounds to zero keeps its minus sign, while NaN loses its sign. The tie
  // 0.0625 is 62.5 thousandths and goes down to the even 62; 0.1875 is 187.5 and goes up to 188.
  const Case cases[] = {
      {0, "0.000"},         {12, "12.000"},        {9.9996, "10.000"},
      {-0.0004, "-0.000"},  {-0.0, "-0.000"},      {0.0625, "0.062"},  // exact tie: to even
      {0.1875, "0.188"},    {0.0015, "0.002"},     {-2.0005, "-2.001"},
      {1e21, "1000000000000000000000.000"},        {kNaN, "NaN"},
      {-kNaN, "NaN"},       {kInf, "inf"},         {-kInf, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_fixed3(c.v), c.expected) << c.v;
  EXPECT_EQ(bbox2str(kNaN, kInf, -kInf, 0.0625), "NaN,inf,-inf,0.062");
  // A number out of the fast range anywhere in the box.
  EXPECT_EQ(bbox2str(0.0625, -1.5, 2, 1e17), "0.062,-1.500,2.000,100000000000000000.000");
  EXPECT_EQ(bbox2str(0x1p53, 0, 0, 0), "9007199254740992.000,0.000,0.000,0.000");
}

// The three-decimal form has its own exact path for page-sized numbers; it
// must agree digit for digit with the general formatter, ties included.
TEST(NumberFormat, Fixed3AgreesWithGeneralFormatter) {
  auto general = [](double v) {
    // The largest double has 309 digits before the point, so with a sign, the point and three
    // decimals it needs 314 characters.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
  };
  std::vector<double> values = {
      0.0005,  0.0015, 0.0025,  1.0625, 2.5e-4, 4.9e-4,  5e-4,   0x1p-1074, 0x1p-1022,
      0x1p-60, 0x1p-3, 0x1.8p-4, 0x1p52,  0x1.fffffffffffffp52, 0x1p53,    0x1p63,
      9007199254740991.5, 4503599627370495.5, 123456789.0005, 612.0005, 841.8898};
  // The fixed seed yields the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = rng();
    switch (i % 4) {
      case 0:  // any finite double
        // The modulo keeps the exponent field between 0 and 0x7FE. The value 0x7FF would make an
        // infinity or a NaN, and to_chars does not spell NaN the way format_fixed3 does.
        values.push_back(std::bit_cast<double>((bits & ~(uint64_t{0x7FF} << 52)) |
                                               (uint64_t{(bits >> 52) % 0x7FF} << 52)));
        break;
      case 1:  // page coordinates
        // The top 53 bits become a fraction in [0, 1), which is stretched to [-500, 1500).
        values.push_back(std::ldexp(static_cast<double>(bits >> 11), -53) * 2000.0 - 500.0);
        break;
      case 2:  // exact ties and near ties: k/2000 and its neighbours
        // An odd k puts k/2000 halfway between two thousandths, as 125/2000 = 0.0625. nextafter
        // then moves one representable step, down in about a third of the cases and otherwise up,
        // where the rounding must notice the difference.
        values.push_back(std::nextafter(static_cast<double>(bits % 4000000) / 2000.0,
                                        (bits >> 40) % 3 == 0 ? 0.0 : 1e9));
        break;
      default:  // short binary fractions, where exact ties live
        // The divisor runs from 2^0 to 2^63, so the quotient is exact; 1/16 gives the true tie
        // 0.0625.
        values.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000000) - 1000000) /
                         static_cast<double>(uint64_t{1} << (bits >> 58)));
    }
  }
  for (double v : values) {
    for (double s : {v, -v}) ASSERT_EQ(format_fixed3(s), general(s)) << std::hexfloat << s;
  }
}

TEST(NumberFormat, ShortestFixed) {
  struct Case {
    double v;
    const char* plain;
    const char* real;
  };
  const Case cases[] = {
      {12, "12", "12.0"},
      {9.96, "9.96", "9.96"},
      {0.1, "0.1", "0.1"},
      {-0.0, "-0", "-0.0"},
      {1e-7, "0.0000001", "0.0000001"},
      {1e20, "100000000000000000000", "100000000000000000000.0"},
      {5e-324, nullptr, nullptr},
      {kNaN, "NaN", "NaN"},
      {kInf, "inf", "inf"},
      {-kInf, "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    // A null plain text marks the case whose expected string is too long for the table and is
    // built here.
    if (!c.plain) {
      // The smallest subnormal still comes out whole, digit for digit.
      const std::string s = format_shortest_fixed(c.v);
      EXPECT_EQ(s, "0." + std::string(323, '0') + "5");
      continue;
    }
    EXPECT_EQ(format_shortest_fixed(c.v), c.plain) << c.v;
    EXPECT_EQ(format_shortest_real(c.v), c.real) << c.v;
  }
}

TEST(NumberFormat, TruncToI32) {
  struct Case {
    double v;
    int32_t expected;
  };
  // Fractions are cut toward zero before the range matters, so 2147483647.9 still fits. Values
  // beyond either end stop at that end, and NaN becomes 0. The minimum is written as a subtraction
  // because 2147483648 does not fit in an int.
  const Case cases[] = {
      {3.9, 3},
      {-3.9, -3},
      {-0.5, 0},
      {kNaN, 0},
      {2147483647.9, 2147483647},
      {2147483648.0, 2147483647},
      {1e300, 2147483647},
      {kInf, 2147483647},
      {-2147483648.9, -2147483647 - 1},
      {-1e300, -2147483647 - 1},
      {-kInf, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(trunc_to_i32(c.v), c.expected) << c.v;
}

TEST(NumberFormat, ControlSetOfMarkupOutput) {
  std::string dropped;
  for (char32_t c = 0; c < 0x80; ++c)
    if (is_markup_control(c)) dropped.push_back(static_cast<char>(c));
  std::string expected;
  for (char c = 0x00; c <= 0x08; ++c) expected.push_back(c);
  expected += "\x0b\x0c";
  for (char c = 0x0e; c <= 0x1f; ++c) expected.push_back(c);
  EXPECT_EQ(dropped, expected);
  // 9 characters up to 0x08, 2 in the middle and 18 from 0x0e to 0x1f make 29; tab, line feed and
  // carriage return stay.
  EXPECT_EQ(dropped.size(), 29u);
  EXPECT_FALSE(is_markup_control(0x7F));
  EXPECT_FALSE(is_markup_control(0x85));

  // The explicit length of 16 carries the text past its embedded zero byte. The UTF-8 sequences
  // for U+0085 and U+2028 must come through whole.
  const std::string text("a\0\x01\t\n\r\x0b\x1f \x7f\xC2\x85\xE2\x80\xA8z", 16);
  EXPECT_EQ(strip_control(text), "a\t\n\r \x7f\xC2\x85\xE2\x80\xA8z");
}

}  // namespace
}  // namespace vostrel
