/*
 * Checks how loosely typed PDF objects turn into numbers, colours, rectangles and matrices. An
 * object that does not qualify gives an empty optional instead of a default value. The compound
 * conversions accept numeric strings as the float conversion does, and one bad component empties
 * the whole result.
 */
#include "utils/safe_coercions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vostrel {
namespace {

PDFObject str(std::string_view s) { return PDFObject::make_string(s); }
PDFObject num(int64_t v) { return PDFObject::make_int(v); }

TEST(SafeFloat, StringsAndNumbers) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // The whole text must be a number, so spaces, suffixes and separators are refused. Underflow is
  // accepted as a zero that keeps its sign (-1e-400 gives -0.0), but overflow such as 1e400 is
  // refused, as are spelled-out infinities.
  const Case cases[] = {
      {"1e3", 1000.0}, {"-.5", -0.5}, {"+5.", 5.0}, {".5", 0.5}, {"5.25", 5.25},
      {"2E-2", 0.02}, {"1e+2", 100.0}, {"1e-400", 0.0}, {"-1e-400", -0.0},
      {"4.9e-324", 4.9e-324}, {"0.000e999999999999999999", 0.0},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt},
      {"0x10", std::nullopt}, {"", std::nullopt}, {"1e400", std::nullopt},
      {"Infinity", std::nullopt}, {"-inf", std::nullopt}, {"1e", std::nullopt},
      {".", std::nullopt}, {"+", std::nullopt}, {"1.5f", std::nullopt},
      {"1_000", std::nullopt}, {"nan(1)", std::nullopt}, {"--1", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = safe_float(str(c.text));
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(*v, *c.value) << c.text;
      // -0.0 == 0.0 holds, so only the sign bit tells the two zeros apart.
      EXPECT_EQ(std::signbit(*v), std::signbit(*c.value)) << c.text;
    }
  }
  // NaN is accepted as text although infinity is not; it equals nothing, itself included, hence
  // isnan instead of a table row.
  auto n = safe_float(str("NaN"));
  ASSERT_TRUE(n);
  EXPECT_TRUE(std::isnan(*n));
  EXPECT_TRUE(std::isnan(*safe_float(str("-nan"))));
  EXPECT_FALSE(safe_float(str("\xC3\x28")));  // not UTF-8
  EXPECT_EQ(safe_float(num(3)), 3.0);
  // 2^53 + 1 has no double of its own and rounds to the even neighbour, 2^53.
  EXPECT_EQ(safe_float(num((int64_t{1} << 53) + 1)), 9007199254740992.0);
  EXPECT_EQ(safe_float(PDFObject::make_real(-2.5)), -2.5);
  // The name "1" is refused although the string "1" would parse, and a reference is not followed
  // to a number.
  for (const auto& o : {PDFObject::null(), PDFObject::make_bool(true), PDFObject::make_name("1"),
                        PDFObject::make_array({num(1)}), PDFObject::make_ref(1, 0)})
    EXPECT_FALSE(safe_float(o)) << o.type_name();
}

TEST(SafeInt, IntegersOnly) {
  EXPECT_EQ(safe_int(num(-7)), -7);
  // Even a real with no fraction is refused, unlike in safe_float, which takes integers and reals
  // alike.
  EXPECT_FALSE(safe_int(PDFObject::make_real(3.0)));
  EXPECT_FALSE(safe_int(str("3")));
}

TEST(SafeCompound, TuplesStopAtTheFirstMiss) {
  // Components are not clamped to a colour range: 2, -1 and 300 come back unchanged.
  EXPECT_EQ(safe_rgb(num(2), num(-1), num(300)), (std::array<double, 3>{2, -1, 300}));
  EXPECT_FALSE(safe_rgb(num(1), PDFObject::null(), num(1)));
  EXPECT_EQ(safe_cmyk(num(0), str("0.5"), num(1), PDFObject::make_real(0.25)),
            (std::array<double, 4>{0, 0.5, 1, 0.25}));
  // The corners stay in the order given, even when the second lies below the first.
  EXPECT_EQ(safe_rect(num(10), num(20), num(0), num(0)), (Rect{10, 20, 0, 0}));
  EXPECT_EQ(safe_matrix(num(1), num(0), num(0), num(1), num(5), str("6")),
            (Matrix{1, 0, 0, 1, 5, 6}));
  EXPECT_FALSE(safe_matrix(num(1), num(0), num(0), num(1), num(5), PDFObject::make_ref(3, 0)));
}

TEST(SafeRectList, ArraysOfAtLeastFour) {
  auto arr = [](PDFArray a) { return PDFObject::make_array(std::move(a)); };
  // Elements after the fourth are ignored, so the trailing 5 changes nothing.
  EXPECT_EQ(safe_rect_list(arr({num(0), num(0), num(612), num(792), num(5)})),
            (Rect{0, 0, 612, 792}));
  EXPECT_FALSE(safe_rect_list(arr({num(0), num(0), num(612)})));
  EXPECT_EQ(safe_rect_list(arr({num(0), num(0), str("612"), num(792)})), (Rect{0, 0, 612, 792}));
  EXPECT_FALSE(safe_rect_list(arr({num(0), num(0), PDFObject::make_name("W"), num(792)})));
  EXPECT_FALSE(safe_rect_list(num(4)));
}

}  // namespace
}  // namespace vostrel
