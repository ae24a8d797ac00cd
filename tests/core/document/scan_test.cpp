// The object-header scanner: Unicode classes, boundaries and linearity.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/object_header_scan.h"

namespace vostrel::test {
namespace {

struct Hit {
  size_t start;
  std::string num, gen;
  bool operator==(const Hit&) const = default;
};

std::vector<Hit> scan(const std::string& s) {
  std::vector<Hit> out;
  scan_object_headers(as_view(s), [&](const ObjectHeaderMatch& m) {
    out.push_back({m.start, std::string(m.objid), std::string(m.genno)});
    return true;
  });
  return out;
}

TEST(ObjectHeaderScan, AsciiMatches) {
  EXPECT_EQ(scan("1 0 obj"), (std::vector<Hit>{{0, "1", "0"}}));
  EXPECT_EQ(scan("ab12  3\t\r\nobj<<"), (std::vector<Hit>{{2, "12", "3"}}));
  EXPECT_EQ(scan("1 0 objx 2 0 obj_ 3 0 obj9 4 0 obj"), (std::vector<Hit>{{27, "4", "0"}}));
  EXPECT_EQ(scan("1 2 3 obj"), (std::vector<Hit>{{2, "2", "3"}}));
  EXPECT_EQ(scan("1 0 ob 2 0 obj\n"), (std::vector<Hit>{{7, "2", "0"}}));
  EXPECT_TRUE(scan("1 obj").empty());
  EXPECT_TRUE(scan("1  0obj").empty());
  // Form feed and vertical tab are white space for the pattern.
  EXPECT_EQ(scan("7\f0\vobj").size(), 1u);
}

TEST(ObjectHeaderScan, UnicodeClasses) {
  // Arabic-Indic digits match \d; the caller skips such numbers.
  EXPECT_EQ(scan("\xD9\xA1 0 obj").size(), 1u);
  // NO-BREAK SPACE (U+00A0) is white space; an invalid byte is not.
  EXPECT_EQ(scan("1\xC2\xA0" "0 obj").size(), 1u);
  EXPECT_TRUE(scan("1\xA0" "0 obj").empty());
  // A letter after "obj" blocks the boundary when valid UTF-8 (é), not when invalid.
  EXPECT_TRUE(scan("1 0 obj\xC3\xA9").empty());
  EXPECT_EQ(scan("1 0 obj\xE9").size(), 1u);
  // A combining mark is a word character.
  EXPECT_TRUE(scan("1 0 obj\xCC\x81").empty());
}

TEST(ObjectHeaderScan, DecimalLimits) {
  EXPECT_EQ(parse_decimal_below("4294967295", uint64_t{1} << 32), 4294967295u);
  EXPECT_FALSE(parse_decimal_below("4294967296", uint64_t{1} << 32));
  EXPECT_FALSE(parse_decimal_below("99999999999999999999999", UINT64_MAX));
  EXPECT_FALSE(parse_decimal_below("\xD9\xA1", 10));
  EXPECT_FALSE(parse_decimal_below("", 10));
}

TEST(ObjectHeaderScan, LongDigitAndSpaceRunsStayLinear) {
  // Quadratic behaviour would take minutes here.
  std::string s(4000000, '1');
  s += std::string(1000000, ' ') + "2";
  for (int i = 0; i < 200000; ++i) s += " 3";
  EXPECT_TRUE(scan(s).empty());
}

}  // namespace
}  // namespace vostrel::test
