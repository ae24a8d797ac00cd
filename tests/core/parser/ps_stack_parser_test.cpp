/*
 * Checks how PSStackParser assembles tokens into arrays, procedures and dictionaries, each
 * returned with the offset of its opening token. all_objects collects the top-level results up to
 * the end, so the tests show both what is kept and what is dropped without an error, such as
 * operators, unmatched closers and containers still open at the end. Failures are read from the
 * parser directly.
 */
#include "parser/ps_stack_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace vostrel {
namespace {

std::vector<PositionedToken> all_objects(std::string_view text) {
  auto p = PSStackParser::from_bytes(text);
  std::vector<PositionedToken> out;
  while (true) {
    auto r = p.next_object();
    // ASSERT cannot be used in a function that returns a value, so the failure is only recorded
    // here and the next line leaves the loop.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
    if (!r.ok() || !r.value()) break;
    out.push_back(std::move(*r.value()));
  }
  return out;
}

PSToken i(int64_t v) { return PSToken::make_int(v); }
PSToken lit(const char* s) { return PSToken::make_literal(s); }

TEST(PSStackParser, ContainersAndIgnoredKeywords) {
  auto got = all_objects("1 [2 /x << /k 3 /j >>] def");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], PositionedToken(0, i(1)));
  PSTokenDict d;
  d.emplace("k", i(3));
  EXPECT_EQ(got[1], PositionedToken(2, PSToken::make_array({i(2), lit("x"), PSToken::make_dict(d)})));
}

TEST(PSStackParser, ProceduresAreArrays) {
  auto got = all_objects("{ 1 2 add }");
  ASSERT_EQ(got.size(), 1u);
  // The operator add leaves no entry behind, only its operands do.
  EXPECT_EQ(got[0], PositionedToken(0, PSToken::make_array({i(1), i(2)})));
}

TEST(PSStackParser, StrayAndMismatchedClosersAreIgnored) {
  auto got = all_objects("[ 1 >> ]");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], PositionedToken(0, PSToken::make_array({i(1)})));

  got = all_objects("] } >> 7 [ 8 } ]");
  // The three leading closers have nothing to close. The '}' does not match the open '[', so 8
  // stays in the array until ']' arrives.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], PositionedToken(7, i(7)));
  EXPECT_EQ(got[1], PositionedToken(9, PSToken::make_array({i(8)})));
}

TEST(PSStackParser, OpenContainersAtTheEndAreDiscarded) {
  EXPECT_TRUE(all_objects("[ 1 2").empty());
  auto got = all_objects("(s) << /a");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], PositionedToken(0, PSToken::make_string(Bytes{'s'})));
}

TEST(PSStackParser, DictionaryPairing) {
  // A non-name where a key is expected is dropped and the next item is tried.
  auto got = all_objects("<< 1 /a 2 /b /c /a 9 /z >>");
  ASSERT_EQ(got.size(), 1u);
  PSTokenDict d;
  d.emplace("a", i(9));
  d.emplace("b", lit("c"));
  EXPECT_EQ(got[0], PositionedToken(0, PSToken::make_dict(d)));
}

TEST(PSStackParser, TokenizerErrorsAreReturned) {
  auto p = PSStackParser::from_bytes(std::string_view("1 (open"));
  auto r = p.next_object();
  ASSERT_TRUE(r.ok() && r.value());
  r = p.next_object();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is(PdfError::Kind::UnexpectedEof));
}

TEST(PSStackParser, NestingIsBounded) {
  const size_t limit = PSStackParser::kMaxNestingDepth;
  auto ok = all_objects(std::string(limit, '{') + std::string(limit, '}'));
  EXPECT_EQ(ok.size(), 1u);
  auto p = PSStackParser::from_bytes(std::string(limit + 1, '['));
  auto r = p.next_object();
  ASSERT_FALSE(r.ok());
  // The position is that of the refused bracket itself: those within the limit occupy offsets 0 to
  // limit - 1.
  EXPECT_EQ(r.error().to_string(),
            "invalid token at position " + std::to_string(limit) + ": nesting too deep");
}

}  // namespace
}  // namespace vostrel
