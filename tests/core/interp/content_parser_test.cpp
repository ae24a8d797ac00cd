#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/pdf_content_parser.h"
#include "interp/segmented_cursor.h"
#include "token_text.h"
#include "support/xorshift.h"

namespace vostrel {
namespace {

using test::tokens_of;

// The operators of the content as the two ways of reading a parser hand them
// out, each with its operands: next() (one token at a time, positions kept)
// and next_operation (the operator loop's road, numbers read in runs).
// Operands left without an operator are not counted.
std::vector<std::string> operations_by_token(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  PDFContentParser p(test::to_streams(parts));
  std::string ops;
  while (auto t = p.next()) {
    if (t->type() == ContentToken::Type::Operand) {
      ops += test::token_text(*t->operand_if()) + " ";
    } else {
      out.push_back(ops + test::content_token_text(*t));
      ops.clear();
    }
  }
  return out;
}

std::vector<std::string> operations_by_step(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  PDFContentParser p(test::to_streams(parts));
  ContentOperands operands;
  Keyword kw;
  InlineImageToken img;
  while (true) {
    auto s = p.next_operation(operands, kw, img);
    if (s == PDFContentParser::Step::End) break;
    std::string ops;
    for (const auto& o : operands) ops += test::token_text(operands.to_token(o)) + " ";
    out.push_back(s == PDFContentParser::Step::Keyword ? ops + test::content_token_text(ContentToken::keyword(kw))
                                                       : ops + test::content_token_text(ContentToken::inline_image(img)));
  }
  return out;
}

struct Case {
  std::vector<std::string> streams;
  std::string expected;
};

class ContentTokens : public ::testing::TestWithParam<Case> {};

TEST_P(ContentTokens, Tokenize) {
  const Case& c = GetParam();
  EXPECT_EQ(tokens_of(c.streams), c.expected);
  EXPECT_EQ(operations_by_step(c.streams), operations_by_token(c.streams));
}

INSTANTIATE_TEST_SUITE_P(
    Lexing, ContentTokens,
    ::testing::Values(
        Case{{}, ""}, Case{{"", ""}, ""}, Case{{"  % only a comment"}, ""},
        Case{{"1 2 re"}, "1 2 re"},
        Case{{"1 2"}, "1 2"},
        Case{{"true false null"}, "true false null"},
        Case{{"-.5 +7 - 5."}, "-0.5r 7 ?- 5r"},
        Case{{"-0 -0.0 .5 1.2.3 12abc"}, "0 -0r 0.5r 1.2r 0.3r 12 ?abc"},
        Case{{"-. 1 w"}, "?. 1 w"},  // invalid number: resumes one byte on
        Case{{"/A#42C /A#4 /F#e9 / /a%c\n"}, "/ABC /A4 /F\xEF\xBF\xBD / /a"},
        Case{{"(a\\(b\\)c) (a(b)c) (\\101) (\\0053) (\\777) (\\q)"},
             "(a(b)c) (a(b)c) (A) (\\x053) (\\xFF) (q)"},
        Case{{"(a\\\nb) (a\\\r\nb) (\\n\\r\\t\\b\\f)"}, "(ab) (ab) (\\x0A\\x0D\\x09\\x08\\x0C)"},
        // Kerned glyphs: strings side by side, empty, and with an escape.
        Case{{"[(a)-1.5(b)()(c\\)d)(e(f)g)]TJ"}, "[(a) -1.5r (b) () (c)d) (e(f)g)] TJ"},
        Case{{"<48 65 6c6C6f> <414>"}, "(Hello) (A@)"},
        Case{{"<41G2>"}, "(A) ?G2 ?>"},
        Case{{"<> < > <4> < 4 1\n4 > <41>1 w"}, "() () (@) (A@) (A) 1 w"},
        Case{{"1 w <41 4"}, "1 w 41 4"},
        Case{{"1 )"}, "1 ? ?"},
        Case{{"1)"}, "1 ?"},
        Case{{"x>>z"}, "?x ?z"},
        Case{{"<< /A 1 /B >> d0"}, "<<A 1>> d0"},
        Case{{"<< 1 /A 2 >> x"}, "<<A 2>> ?x"},
        Case{{"{ 1 2 add } x"}, "[1 2 ?add] ?x"},
        Case{{"[1 [2 (s)] /N] TJ"}, "[1 [2 (s)] /N] TJ"},
        Case{{"[1 2"}, ""},
        Case{{"] 5 w"}, "5 w"},
        Case{{"[ 1 >> 5 w"}, "5 w"},
        Case{{"[ 1 { 2 ] 3 ] w"}, "[1 3] w"},
        Case{{"(unterminated 1 2 re"}, "?unterminated 1 2 re"},
        // After an unterminated string its content is read as tokens, and a
        // later "(" opens a string where it closes.
        Case{{"( ( ) 1 w"}, "( ) 1 w"},
        Case{{"( ( \\( ) 3 w"}, "( ( ) 3 w"},
        Case{{"( (a 4 w"}, "?a 4 w"}),
    [](const auto& info) { return "c" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Segments, ContentTokens,
    ::testing::Values(
        Case{{"12", "3 w"}, "123 w"},
        Case{{"Q", "1 0 0 1 0 0 cm"}, "Q 1 0 0 1 0 0 cm"},
        Case{{"B", "T"}, "BT"},
        Case{{"Q", "q"}, "?Qq"},
        Case{{"d", "0"}, "d0"},
        Case{{"abc", "1"}, "?abc1"},
        Case{{"true", "1"}, "true 1"},
        Case{{"(a", "b)"}, "(ab)"},
        Case{{"(ab)", "(c)"}, "(ab) (c)"},
        Case{{"(ab", ")(c)"}, "(ab) (c)"},
        Case{{"( (", " ) 5 w"}, "( ) 5 w"},
        Case{{"/Na", "me 1"}, "/Name 1"},
        Case{{"<", "< /A 1 >", "> x"}, "<<A 1>> ?x"},
        Case{{"<4", "1> <", "41", "> <41>", "<42> w"}, "(A) (A) (A) (B) w"},
        Case{{"1 2 m", "", "3 4 l"}, "1 2 m 3 4 l"},
        // A sign or point at a stream's end may start a number in the next.
        Case{{"1 +", "5 w"}, "1 5 w"},
        Case{{"1 -", ".5 w"}, "1 -0.5r w"},
        Case{{"1 .", "5 w"}, "1 0.5r w"},
        Case{{"1 +"}, "1 ?+"},
        Case{{"1 +", "x w"}, "1 ?+x w"},
        Case{{"12.", "5 w"}, "12.5r w"},
        Case{{"12", ".5 w"}, "12.5r w"},
        Case{{"1 2 m", "3 4 l S"}, "1 2 m 3 4 l S"},
        Case{{"1 2 m", " 3 4 l S"}, "1 2 m 3 4 l S"},
        Case{{"m", "1 w"}, "m 1 w"},
        Case{{"tr", "ue 1 w"}, "true 1 w"},
        Case{{"1 2 3 4 re f", "alse w"}, "1 2 3 4 re false w"}),
    [](const auto& info) { return "s" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    InlineImages, ContentTokens,
    ::testing::Values(
        Case{{"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd\nEI Q"},
             "II<<BPC 8 CS /G H 2 W 2>>:61626364 Q"},
        Case{{"1 2 BI /W 1 ID xEIx\r\nEI w"}, "II<<W 1>>:78454978 w"},
        // One white-space byte follows ID; the rest is data.
        Case{{"BI /W 1 ID \n\t xy\r\nEI"}, "II<<W 1>>:0a09207879"},
        Case{{"BI /W 1 ID xy EI"}, "II<<W 1>>:787920"},
        Case{{"BI /F /A85 ID ab~> EI Q"}, "II<<F /A85>>:6162 Q"},
        Case{{"BI /F [/A85 /LZW] ID ab~>\nEI Q"}, "II<<F [/A85 /LZW]>>:6162 Q"},
        Case{{"BI /D [1 0] /W 1 ID z EI"}, "II<<D [1 0] W 1>>:7a20"},
        Case{{"BI /W 1 ID ab"}, "II<<W 1>>:6162"},
        Case{{"BI /W 1 1 2 re"}, "/W 1 1 2 re"},
        Case{{"BI /W ", "1 ID ab", "cd EI Q"}, "II<<W 1>>:6162636420 Q"},
        // Only the one end-of-line before EI is cut.
        Case{{"BI /W 1 /F /AHx ID 41\n\nEI Q"}, "II<<F /AHx W 1>>:34310a Q"},
        Case{{"BI /W 1 ID\r\nab\r\r\nEI Q"}, "II<<W 1>>:61620d Q"},
        // Unfiltered data of a size the dictionary fixes is read as it
        // stands, white space and EI included.
        Case{{std::string("BI /IM true /W 1 /H 1 ID \0 EI Q", 31)}, "II<<H 1 IM true W 1>>:00 Q"},
        Case{{"BI /W 4 /H 1 /BPC 8 /CS /G ID  ABC\nEI Q"}, "II<<BPC 8 CS /G H 1 W 4>>:20414243 Q"},
        Case{{"BI /W 2 /H 1 /BPC 8 /CS /G ID\r\nA\n\nEI Q"}, "II<<BPC 8 CS /G H 1 W 2>>:410a Q"},
        Case{{"BI /W 5 /H 1 /BPC 8 /CS /G ID xEI y\nEI Q"}, "II<<BPC 8 CS /G H 1 W 5>>:7845492079 Q"},
        Case{{"BI /W 3 /H 1 /BPC 8 /CS /DeviceRGB ID abcdefghi EI Q"},
             "II<<BPC 8 CS /DeviceRGB H 1 W 3>>:616263646566676869 Q"},
        Case{{"BI /W 3 /H 1 /BPC 4 /CS [/I /RGB 1 <00>] ID", " ab", "\nEI Q"},
             "II<<BPC 4 CS [/I /RGB 1 (\\x00)] H 1 W 3>>:6162 Q"},
        // No EI after that size, a size past the content's end, or a colour
        // space the resources define: EI is searched for.
        Case{{"BI /W 2 /H 1 /BPC 8 /CS /G ID abcd EI Q"}, "II<<BPC 8 CS /G H 1 W 2>>:6162636420 Q"},
        Case{{"BI /W 2000000000 /H 2000000000 /BPC 8 /CS /RGB ID xy EI Q"},
             "II<<BPC 8 CS /RGB H 2000000000 W 2000000000>>:787920 Q"},
        Case{{"BI /W 1 /H 1 /BPC 8 /CS /CS0 ID xEI y EI Q"}, "II<<BPC 8 CS /CS0 H 1 W 1>>:78 y Q"}),
    [](const auto& info) { return "i" + std::to_string(info.index); });

TEST(ContentParser, PositionsAreInTheJoinedContent) {
  PDFContentParser p(test::to_streams({"1 2", " re [3 4] TJ ", "BI /W 1 ID x EI"}));
  std::vector<size_t> positions;
  while (auto e = p.next_with_pos()) positions.push_back(e->first);
  // 1, 2, re, the array's bracket, TJ, the inline image's ID keyword.
  EXPECT_EQ(positions, (std::vector<size_t>{0, 2, 4, 7, 13, 24}));
  EXPECT_FALSE(p.next_with_pos().has_value());
  EXPECT_FALSE(p.next_with_pos().has_value());
}

// A name's text replaces bytes that are not UTF-8; its bytes stay with it
// for resource lookups.
TEST(ContentParser, NamesKeepTheirBytes) {
  PDFContentParser p(test::to_streams({"/F#e9x /A#C3#A9 /B#e9 /B#ea"}));
  std::vector<PSToken> names;
  while (auto t = p.next()) names.push_back(*t->operand_if());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(*names[0].literal_if(), "F\xEF\xBF\xBDx");
  EXPECT_EQ(names[0].literal_bytes(), "F\xE9x");
  EXPECT_EQ(*names[1].literal_if(), "A\xC3\xA9");
  EXPECT_EQ(names[1].literal_bytes(), "A\xC3\xA9");
  EXPECT_EQ(*names[2].literal_if(), *names[3].literal_if());
  EXPECT_NE(names[2], names[3]);  // same text, other bytes
  EXPECT_EQ(std::move(names[2]).take_literal(), "B\xEF\xBF\xBD");
}

TEST(ContentParser, CursorMapsPositionsAcrossSegments) {
  SegmentedCursor c({SharedBytes::copy_of(std::string_view("ab")), SharedBytes(),
                     SharedBytes::copy_of(std::string_view("cde"))});
  EXPECT_EQ(c.total_len(), 5u);
  c.set_pos(3);
  EXPECT_EQ(c.peek(), 'd');
  EXPECT_EQ(c.peek_at(1), 'e');
  EXPECT_EQ(c.peek_at(2), -1);
  c.set_pos(1);
  c.advance(1);
  EXPECT_EQ(c.tell(), 2u);
  EXPECT_EQ(c.peek(), 'c');
  EXPECT_TRUE(c.match_bytes(ByteView(reinterpret_cast<const uint8_t*>("cde"), 3)));
  c.set_pos(99);
  EXPECT_TRUE(c.at_end());
  EXPECT_EQ(c.tell(), 5u);
}

// Numbers and hex strings read the same wherever the content is cut into
// streams: a token that reaches the end of one stream continues in the next.
TEST(ContentParser, EveryCutGivesTheSameTokens) {
  const std::vector<std::string> contents = {
      "12.5 -3 +.25 -.5 1234567890123456789012 0.1234567890123456789 7 w",
      "[<48 65\n6c6C 6f> -250 <414> 5 <00410042>] TJ <41 x> 1.5.5 -7",
      "<< /A 12 /B <ff> >> BDC 3 4 m -1.e Tf 99",
      "5 w <41 42 4"};  // a hex string the content ends inside
  for (const std::string& c : contents) {
    const std::string whole = tokens_of({c});
    for (size_t cut = 1; cut < c.size(); ++cut) {
      EXPECT_EQ(tokens_of({c.substr(0, cut), c.substr(cut)}), whole) << "cut at " << cut << " of " << c;
      const size_t second = cut + (c.size() - cut) / 2;
      if (second > cut && second < c.size()) {
        EXPECT_EQ(tokens_of({c.substr(0, cut), c.substr(cut, second - cut), c.substr(second)}), whole)
            << "cuts at " << cut << " and " << second << " of " << c;
      }
    }
  }
}

// Strings that never close lose nothing after them, however long the
// content: every operator that follows is still handed out.
TEST(ContentParser, StrayParenthesesLoseNoFollowingOperator) {
  const size_t shows = 150000;  // more than a megabyte of content
  std::string content = "((((( ";
  for (size_t i = 0; i < shows; ++i) content += "(Hi) Tj\n";
  content += "7 w";
  PDFContentParser p(test::to_streams({content}));
  size_t tj = 0;
  size_t strings = 0;
  std::string last;
  while (auto t = p.next()) {
    if (const Keyword* k = t->keyword_if()) {
      last = std::string(k->as_bytes());
      if (k->is(Keyword::Kind::Tj)) ++tj;
    } else if (t->operand_if() && t->operand_if()->is_string()) {
      ++strings;
    }
  }
  EXPECT_EQ(tj, shows);
  EXPECT_EQ(strings, shows);
  EXPECT_EQ(last, "w");
}

// Hostile content must finish quickly: each case would be quadratic or
// recurse per level without the limits.
TEST(ContentParser, HostileContentStaysLinearAndShallow) {
  const size_t n = 1 << 20;
  {
    std::string opens(n, '(');
    EXPECT_EQ(tokens_of({opens + " 7 w"}), "7 w");
  }
  {
    std::string nested(n, '[');
    nested += std::string(n, ']') + " 9 w";
    EXPECT_EQ(tokens_of({nested}), "9 w");
  }
  {
    std::string deep;
    for (size_t i = 0; i < kMaxOperandNesting; ++i) deep += "[";
    deep += "1";
    for (size_t i = 0; i < kMaxOperandNesting; ++i) deep += "]";
    EXPECT_EQ(tokens_of({deep + " x"}), deep + " ?x");
    EXPECT_EQ(tokens_of({"[" + deep + " x"}), "");  // too deep: never closes to an operand
    EXPECT_EQ(tokens_of({"[" + deep + "] x"}), "?x");
  }
  {
    std::string hex = "<" + std::string(n, 'a');
    EXPECT_EQ(tokens_of({hex}).substr(0, 4), "?aaa");
  }
  {
    // Many short numbers and hex strings, each looked at only up to its end.
    std::string numbers;
    std::string hexes;
    for (size_t i = 0; i < n / 4; ++i) {
      numbers += "1+";
      hexes += "<a";
    }
    PDFContentParser p(test::to_streams({numbers, hexes}));
    size_t count = 0;
    while (p.next()) ++count;
    // Past the stack's bound operands are only counted.
    EXPECT_GT(count + p.take_dropped_operands(), n / 4);
  }
}

// Numbers read by the scanner for a number that ends inside its stream and
// by the one for a number that reaches a stream's end (read across the cut)
// have the same values, the odd forms included.
TEST(ContentParser, NumberFormsReadTheSameWhereverTheStreamEnds) {
  struct Form {
    std::string text;
    std::string tokens;
  };
  const Form forms[] = {
      {"0", "0"},
      {"-0", "0"},
      {"+7", "7"},
      {"007", "7"},
      {"-0.0", "-0r"},
      {"5.", "5r"},
      {"-5.", "-5r"},
      {".5", "0.5r"},
      {"+.5", "0.5r"},
      {"-.5", "-0.5r"},
      {"-.", "?."},  // no digit: an error, read again one byte on
      {"+.", "?."},
      {"1.2.3", "1.2r 0.3r"},
      {"--5", "?--5"},
      {"+-1", "?+-1"},
      {"1+2", "1 2"},
      {"1-.5", "1 -0.5r"},
      {"12abc", "12 ?abc"},
      {"3.14159", "3.14159r"},
      {"123.456", "123.456r"},
      {"-566.25", "-566.25r"},
      {"999999999999999999", "999999999999999999"},  // 18 digits
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808r"},
      {"-9223372036854775808", "-9223372036854775808r"},
      {"1234567890123456789012", "1234567890123456774144r"},
      {"0000000000000000000001", "1"},
      {"0000000000000000000001.5", "1.5r"},
      {"99999999999999999999.5", "1e+20r"},
      {"0.123456789012345678", "0.12345678901234568r"},  // 18 fraction digits
      {"0.1234567890123456789", "0.12345678901234568r"},
      {".0000000000000000001", "0r"},
      {"1.000000000000000000000000001", "1r"},
      {"12345678.87654321", "12345678.87654321r"},
  };
  for (const Form& f : forms) {
    for (const std::string& tail : {std::string(" w"), std::string("\nw"), std::string("w")}) {
      if (tail == "w" && f.tokens[f.tokens.find_last_of(' ') + 1] == '?') continue;  // "12abcw" is one word
      const std::string whole = f.text + tail;
      const std::string want = f.tokens + " w";
      const std::vector<std::string> expected = operations_by_token({whole});
      EXPECT_EQ(tokens_of({whole}), want) << whole;
      EXPECT_EQ(operations_by_step({whole}), expected) << whole;
      // The number last in the content, or last in a stream with one after it.
      EXPECT_EQ(tokens_of({f.text}) + " w", want) << f.text;
      EXPECT_EQ(operations_by_step({f.text, tail}), expected) << f.text;
      for (size_t cut = 1; cut < whole.size(); ++cut) {
        const std::vector<std::string> parts = {whole.substr(0, cut), whole.substr(cut)};
        EXPECT_EQ(tokens_of(parts), want) << "cut at " << cut << " of " << whole;
        EXPECT_EQ(operations_by_step(parts), expected) << "cut at " << cut << " of " << whole;
      }
    }
  }
}

// Kerned text arrays take a short road for their numbers and plain strings;
// cut anywhere into two streams they read as the token road reads them.
TEST(ContentParser, KernedArraysCutAnywhereReadAsTokens) {
  const std::string whole =
      "BT [(ab)-12.5(c)()(d\\)e)(f(g)h)7 -.5(i)/N 1.2.3(j)] TJ [ 1 (x) ] TJ "
      "[<0041>-20<00 4 2><414><>< ><4G>(m)<<>>] TJ [(k)(l ET";
  const std::vector<std::string> expected = operations_by_token({whole});
  EXPECT_EQ(operations_by_step({whole}), expected);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::vector<std::string> parts = {whole.substr(0, cut), whole.substr(cut)};
    EXPECT_EQ(operations_by_step(parts), operations_by_token(parts)) << "cut at " << cut;
  }
}

// Operands past the stack's bound are dropped and counted (names and strings
// with their bytes), in batches that let the caller charge them as they go.
TEST(ContentParser, OperandsPastTheBoundAreDroppedAndCounted) {
  struct Case {
    std::string head;  // before the operands
    size_t kept;       // operands (or array items) kept
    size_t extra;      // past the bound
    std::string tail;
  };
  const size_t extra = 3 * kDroppedOperandsBatch + 7;
  for (const Case& c : {Case{"", kMaxOperands, extra, " w"}, Case{"[", kMaxOperandItems, 5, "] TJ"}}) {
    std::string content = c.head;
    for (size_t i = 0; i < c.kept; ++i) content += "1 ";
    const char* dropped_kinds[] = {"2 ", "/Nm ", "(str) "};
    for (size_t i = 0; i < c.extra; ++i) content += dropped_kinds[i % 3];
    content += c.tail + " 5 w";
    PDFContentParser p(test::to_streams({content}));
    ContentOperands operands;
    Keyword kw;
    InlineImageToken img;
    size_t dropped = 0;
    size_t dropped_steps = 0;
    auto s = p.next_operation(operands, kw, img);
    for (; s == PDFContentParser::Step::Dropped; s = p.next_operation(operands, kw, img)) {
      ++dropped_steps;
      dropped += p.take_dropped_operands();
    }
    dropped += p.take_dropped_operands();
    ASSERT_EQ(s, PDFContentParser::Step::Keyword);
    EXPECT_EQ(dropped, c.extra);
    EXPECT_EQ(dropped_steps, c.extra / kDroppedOperandsBatch);
    const bool array = !c.head.empty();
    ASSERT_EQ(operands.size(), array ? 1 : c.kept);
    if (array) {
      EXPECT_EQ(operands.to_token(operands[0]).array_if()->size(), c.kept);
    }
    EXPECT_TRUE(operands.byte_sink().empty());  // no dropped name or string left its bytes
    // The next operator starts afresh.
    ASSERT_EQ(p.next_operation(operands, kw, img), PDFContentParser::Step::Keyword);
    EXPECT_EQ(operands.size(), 1u);
    EXPECT_EQ(p.take_dropped_operands(), 0u);
  }
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// Random bytes from the content syntax, cut into a few streams: the two ways
// of reading a parser agree, and nothing crashes or hangs.
TEST(ContentParser, RandomContentBothReadersAgree) {
  const std::string alphabet = "()<>[]{}/\\% \n\r0123456789.-+BIDEIqQcmTjJre#afd";
  test::XorShift64 rng{0x9E3779B97F4A7C15ull};
  auto next = [&] { return rng.next(); };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> parts(1 + next() % 3);
    for (auto& p : parts) {
      size_t n = next() % 400;
      for (size_t i = 0; i < n; ++i) p.push_back(alphabet[next() % alphabet.size()]);
    }
    ASSERT_EQ(operations_by_token(parts), operations_by_step(parts)) << "round " << round;
  }
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// The operand stack keeps its records across growth, and moving it leaves
// the source empty and usable.
TEST(ContentOperandsTest, GrowsPopsAndMoves) {
  ContentOperands ops;
  for (int64_t i = 0; i < 100; ++i) ops.push(ContentOperand::make_int(i));
  ASSERT_EQ(ops.size(), 100u);
  for (int64_t i = 0; i < 100; ++i) EXPECT_EQ(ops[static_cast<size_t>(i)].int_value(), i);
  ops.pop_back();
  EXPECT_EQ(ops.back().int_value(), 98);
  int64_t sum = 0;
  for (const ContentOperand& o : ops) sum += o.int_value();
  EXPECT_EQ(sum, 98 * 99 / 2);

  ContentOperands moved(std::move(ops));
  EXPECT_EQ(moved.size(), 99u);
  EXPECT_TRUE(ops.empty());  // NOLINT(bugprone-use-after-move): moved from on purpose
  ops.push(ContentOperand::make_bool(true));
  EXPECT_EQ(ops.size(), 1u);
  ops = std::move(moved);
  EXPECT_EQ(ops.size(), 99u);
  EXPECT_EQ(ops.back().int_value(), 98);
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
  ops.clear();
  EXPECT_TRUE(ops.empty());
  ops.push(ContentOperand::make_real(0.5));
  EXPECT_EQ(ops.back().real_value(), 0.5);
}

}  // namespace
}  // namespace vostrel
