#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/segmented_content_lexer.h"
#include "interp/unclosed_strings.h"
#include "support/xorshift.h"

namespace vostrel {
namespace {

std::vector<SharedBytes> segments_of(const std::vector<std::string>& parts) {
  std::vector<SharedBytes> out;
  for (const std::string& p : parts) out.push_back(SharedBytes::copy_of(std::string_view(p)));
  return out;
}

// The positions from `from` on whose "(" the index marks as never closed.
std::vector<size_t> unclosed_positions(const std::vector<std::string>& parts, size_t from) {
  const auto segments = segments_of(parts);
  const UnclosedStrings index = UnclosedStrings::build(segments, from);
  std::string joined;
  for (const std::string& p : parts) joined += p;
  std::vector<size_t> out;
  for (size_t i = 0; i < joined.size() + 2; ++i)
    if (index.unclosed(i)) out.push_back(i);
  return out;
}

struct Case {
  std::vector<std::string> parts;
  size_t from;
  std::vector<size_t> unclosed;
};

class Unclosed : public ::testing::TestWithParam<Case> {};

TEST_P(Unclosed, Positions) {
  const Case& c = GetParam();
  EXPECT_EQ(unclosed_positions(c.parts, c.from), c.unclosed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unclosed,
    ::testing::Values(
        Case{{"(a"}, 0, {0}},
        Case{{"(a)"}, 0, {}},
        Case{{"( ( )"}, 0, {0}},          // the inner one closes
        Case{{"( ( )"}, 2, {}},           // nothing before `from` is covered
        Case{{"(a\\)b"}, 0, {0}},         // an escaped ")" does not close
        Case{{"(a\\\\)b"}, 0, {}},        // an escaped backslash: ")" closes
        Case{{"(a\\\\\\)b"}, 0, {0}},     // three backslashes: escaped again
        Case{{"( \\( )"}, 0, {}},         // an escaped "(" does not nest
        Case{{"( ( \\( )"}, 0, {0}},      // ... nor does it open, read on its own
        Case{{"( (x\\", "(", " )"}, 0, {0}},  // a run and its parenthesis in two streams
        Case{{"(((", ")"}, 0, {0, 1}},
        Case{{"a(b"}, 1, {1}},
        Case{{"("}, 0, {0}}),
    [](const auto& info) { return "c" + std::to_string(info.index); });

// The index agrees with the scan itself for every "(" of random content
// cut into random streams: a fresh lexer started on the "(" reports an
// unterminated string exactly where the index says so.
TEST(Unclosed, AgreesWithTheStringScan) {
  const std::string alphabet = "((()))\\\\\\ a7\n\r";
  test::XorShift64 rng{0x2545F4914F6CDD1Dull};
  auto next = [&] { return rng.next(); };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> parts(1 + next() % 3);
    std::string joined;
    for (auto& p : parts) {
      const size_t n = next() % 60;
      for (size_t i = 0; i < n; ++i) p.push_back(alphabet[next() % alphabet.size()]);
      joined += p;
    }
    const auto segments = segments_of(parts);
    for (size_t from = 0; from < joined.size(); ++from) {
      if (joined[from] != '(') continue;
      const UnclosedStrings index = UnclosedStrings::build(segments, from);
      for (size_t p = from; p < joined.size(); ++p) {
        if (joined[p] != '(') continue;
        SegmentedContentLexer lexer(segments);
        lexer.set_pos(p);
        auto r = lexer.next_token();
        const bool scan_fails = !r.ok() && r.error().is(PdfError::Kind::UnexpectedEof);
        ASSERT_EQ(index.unclosed(p), scan_fails)
            << "round " << round << " from " << from << " at " << p << " in \"" << joined << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace vostrel
