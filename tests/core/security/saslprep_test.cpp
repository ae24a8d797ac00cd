#include <gtest/gtest.h>

#include "document/security/saslprep.h"

namespace vostrel {
namespace {

constexpr const char* kProhibited = "failed prohibited character check";
constexpr const char* kBidi = "failed bidirectional check";

TEST(SaslPrep, MapsNormalisesAndChecks) {
  struct Case {
    const char* in;
    bool prohibit_unassigned;
    const char* out;    // expected text, or null when it fails
    const char* error;  // expected message when it fails
  };
  const Case cases[] = {
      {"", true, "", nullptr},
      {"\u00AD\u200B", true, "", nullptr},                      // all mapped to nothing
      {"I\u00ADX", true, "IX", nullptr},
      {"user\u00A0name", true, "user name", nullptr},           // C.1.2 becomes a space
      {"\u2168", true, "IX", nullptr},                          // NFKC
      {"\u00AA", true, "a", nullptr},
      // NFKC as of Unicode 3.2: U+1D2C (Unicode 4.0) is not folded to "A",
      // so it stays unassigned.
      {"\u1D2C", true, nullptr, kProhibited},
      {"\u1D2C", false, "\u1D2C", nullptr},
      {"\uFB01", true, "fi", nullptr},
      {"a\u2028b", true, nullptr, kProhibited},                 // C.2.2, not a space
      {"\u0007", true, nullptr, kProhibited},
      {"\uE000", true, nullptr, kProhibited},                   // private use
      {"\u05D0" "1", true, nullptr, kBidi},
      {"\u05D0\u05D1", true, "\u05D0\u05D1", nullptr},
      {"\u05D0" "a" "\u05D1", true, nullptr, kProhibited},      // LCat among RandALCat
      {"a\u05D0", true, nullptr, kProhibited},
      {"\u05D0\u0E01\u05D1", true, nullptr, kProhibited},       // D.2 beyond the Latin ranges
      {"\u05D0\u0941\u05D1", true, "\u05D0\u0941\u05D1", nullptr},
      {"\u0221", true, nullptr, kProhibited},                   // unassigned in Unicode 3.2
      {"\u0221", false, "\u0221", nullptr},
      {"\u05D0\u0007" "1", true, nullptr, kBidi},               // ends checked before characters
      {"p\xC3", true, nullptr, kProhibited},                    // broken UTF-8 reads as U+FFFD
  };
  for (const Case& c : cases) {
    auto got = saslprep(c.in, c.prohibit_unassigned);
    if (c.out) {
      ASSERT_TRUE(got.ok()) << c.in << ": " << got.error();
      EXPECT_EQ(*got, c.out);
    } else {
      ASSERT_FALSE(got.ok()) << c.in;
      EXPECT_EQ(got.error().kind(), PdfError::Kind::SaslPrepError);
      EXPECT_EQ(got.error().text(), c.error) << c.in;
      EXPECT_EQ(got.error().to_string(), std::string("SASLprep: ") + c.error);
    }
  }
}

TEST(SaslPrep, TablePredicates) {
  struct Case {
    bool (*pred)(char32_t);
    char32_t in, out;  // one member and one non-member
  };
  const Case cases[] = {
      {in_table_a1, 0x0221, 0x0220},     {in_table_b1, 0x00AD, 0x00AE},
      {in_table_c12, 0x3000, 0x0020},    {in_table_c21, 0x007F, 0x0080},
      {in_table_c22, 0x1D173, 0x0020},   {in_table_c3, 0x10FFFD, 0x10FFFE},
      {in_table_c4, 0xFDD0, 0xFDF0},     {in_table_c5, 0xDFFF, 0xE000},
      {in_table_c6, 0xFFFD, 0xFFFE},     {in_table_c7, 0x2FFB, 0x2FFC},
      {in_table_c8, 0x206F, 0x2070},     {in_table_c9, 0xE007F, 0xE0080},
      {in_table_d1, 0x05D0, 0x0041},     {in_table_d2, 0x0E01, 0x0941},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.pred(c.in)) << std::hex << static_cast<uint32_t>(c.in);
    EXPECT_FALSE(c.pred(c.out)) << std::hex << static_cast<uint32_t>(c.out);
  }
  // Bidirectional classes of Unicode 3.2: Arabic letters are AL, digits are not L.
  EXPECT_TRUE(in_table_d1(0x0627));
  EXPECT_FALSE(in_table_d2(U'1'));
  EXPECT_TRUE(in_table_d2(U'a'));
}

TEST(SaslPrep, ProhibitionFollowsTheFirstCharacter) {
  EXPECT_TRUE(is_prohibited(U'a', true, false));
  EXPECT_FALSE(is_prohibited(U'a', false, false));
  EXPECT_TRUE(is_prohibited(0x05D0, false, false));
  EXPECT_FALSE(is_prohibited(0x05D0, true, false));
  EXPECT_TRUE(is_prohibited(0x0221, false, true));
  EXPECT_FALSE(is_prohibited(0x0221, false, false));
  EXPECT_TRUE(is_prohibited(0x00A0, false, false));  // C.1.2 after mapping can only come from NFKC
}

}  // namespace
}  // namespace vostrel
