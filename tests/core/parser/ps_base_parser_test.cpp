/*
 * Checks how PSBaseParser splits bytes into tokens with their offsets, and the helpers that decode
 * names and hex strings. tokenize renders a whole input as text, so one table can compare tokens,
 * offsets and errors together. Values that text could blur, such as exact doubles and control
 * bytes, are compared directly in separate tests. The position after a failure is checked as well,
 * since it decides what the next read meets. Further tests cover reading input in place and the
 * copying, comparison and destruction of token values.
 */
#include "parser/ps_base_parser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace vostrel {
namespace {

// Every token as "offset:debug", then "end" or "err:<text>@<pos after>".
std::vector<std::string> tokenize(std::string_view input) {
  auto p = PSBaseParser::from_bytes(input);
  std::vector<std::string> out;
  // Bounds the loop, so a tokenizer that never reaches its end fails with "no end" instead of
  // hanging. An input for this helper must give fewer than 1000 tokens.
  for (int guard = 0; guard < 1000; ++guard) {
    auto r = p.next_token();
    if (!r.ok()) {
      out.push_back("err:" + r.error().to_string() + "@" + std::to_string(p.tell()));
      return out;
    }
    // An ok result without a value is the end of input, not an error.
    if (!r.value()) {
      out.push_back("end");
      return out;
    }
    out.push_back(std::to_string(r.value()->first) + ":" + r.value()->second.debug_string());
  }
  ADD_FAILURE() << "no end";
  return out;
}

using V = std::vector<std::string>;

// input is a std::string because the last row of the table builds its text at run time.
struct Case {
  std::string input;
  V tokens;
};

TEST(PSBaseParser, TokenTable) {
  // Several rows turn on a single byte. A backslash before CR, LF or CRLF joins the lines, while a
  // bare CRLF inside a string is kept. A '#' without two hex digits is dropped and what follows is
  // kept, so "/A#G1" gives AG1. An odd hex digit is completed with 0, so "<414>" ends in 0x40,
  // which is '@'. In "1.2.3" the second dot starts a new number, 0.3, and "1e5" splits into 1 and
  // e5 because there is no exponent form.
  const Case cases[] = {
      {"  % note\r\n 42", {"11:Int(42)", "end"}},
      {" % only a comment\n\t\f", {"end"}},
      {"", {"end"}},
      {"%no newline", {"end"}},
      {"1%c\r2", {"0:Int(1)", "4:Int(2)", "end"}},
      {"(a(b)c)", {"0:String(a(b)c)", "end"}},
      {"(a\\)b)", {"0:String(a)b)", "end"}},
      {"(line\\\r\nnext)", {"0:String(linenext)", "end"}},
      {"(a\\\nb\\\rc)", {"0:String(abc)", "end"}},
      {"(\\q)", {"0:String(q)", "end"}},
      {"(\\101\\60x)", {"0:String(A0x)", "end"}},
      {"(\\n\\r\\t\\(\\\\)", {"0:String(\n\r\t(\\)", "end"}},
      {"(a\r\nb)", {"0:String(a\r\nb)", "end"}},
      {"/Name#20With#2fSlash", {"0:Literal(Name With/Slash)", "end"}},
      {"/A#G1", {"0:Literal(AG1)", "end"}},
      {"/A#zz", {"0:Literal(Azz)", "end"}},
      {"/A#", {"0:Literal(A)", "end"}},
      {"/A#4 x", {"0:Literal(A4)", "5:Keyword(Unknown x)", "end"}},
      {"/ x", {"0:Literal()", "2:Keyword(Unknown x)", "end"}},
      {"/", {"0:Literal()", "end"}},
      {"/a/b", {"0:Literal(a)", "2:Literal(b)", "end"}},
      {"/caf#E9", {"0:Literal(caf\xC3\xA9)", "end"}},
      {"/\xE9t\xE9", {"0:Literal(\xC3\xA9t\xC3\xA9)", "end"}},
      {"/a\x0b" "b", {"0:Literal(a\x0b" "b)", "end"}},
      {"<48 65 6C6C 6F>", {"0:String(Hello)", "end"}},
      {"<>", {"0:String()", "end"}},
      {"<414>", {"0:String(A@)", "end"}},
      {"<41z>", {"0:String(A)", "3:Keyword(Unknown z)", "4:Keyword(Unknown >)", "end"}},
      {"<6 1\n6\t2 63 64 65 66 67 68 69 6a 6B 6c 6D 6e 6F 70 71>",
       {"0:String(abcdefghijklmnopq)", "end"}},
      {"<<", {"0:Keyword(DictStart)", "end"}},
      {">>[]{}", {"0:Keyword(DictEnd)", "2:Keyword(ArrayStart)", "3:Keyword(ArrayEnd)",
                  "4:Keyword(BraceOpen)", "5:Keyword(BraceClose)", "end"}},
      {">", {"0:Keyword(Unknown >)", "end"}},
      {"> )", {"0:Keyword(Unknown >)", "2:Keyword(Unknown ))", "end"}},
      {"-0 007 1. +.5 -.5 .5", {"0:Int(0)", "3:Int(7)", "7:Real(1)", "10:Real(0.5)",
                                 "14:Real(-0.5)", "18:Real(0.5)", "end"}},
      {"3.25 -12", {"0:Real(3.25)", "5:Int(-12)", "end"}},
      {"--5 + - .", {"0:Keyword(Unknown --5)", "4:Keyword(Unknown +)", "6:Keyword(Unknown -)",
                     "8:Keyword(Unknown .)", "end"}},
      {"12abc", {"0:Int(12)", "2:Keyword(Unknown abc)", "end"}},
      {"1.2.3", {"0:Real(1.2)", "3:Real(0.3)", "end"}},
      {"1e5", {"0:Int(1)", "1:Keyword(Unknown e5)", "end"}},
      {"9223372036854775807", {"0:Int(9223372036854775807)", "end"}},
      {"-9223372036854775808", {"0:Int(-9223372036854775808)", "end"}},
      {"+12", {"0:Int(12)", "end"}},
      {"true false True null", {"0:Bool(true)", "5:Bool(false)", "11:Keyword(Unknown True)",
                                "16:Keyword(Null)", "end"}},
      {"abc(def)", {"0:Keyword(Unknown abc)", "3:String(def)", "end"}},
      {"endobj R obj", {"0:Keyword(EndObj)", "7:Keyword(R)", "9:Keyword(Obj)", "end"}},
      {"BT/F1 12 Tf ET", {"0:Keyword(BT)", "2:Literal(F1)", "6:Int(12)", "9:Keyword(Tf)",
                          "12:Keyword(ET)", "end"}},
      // Errors, with the position afterwards.
      {"(abc", {"err:unexpected end of input@4"}},
      {"(", {"err:unexpected end of input@1"}},
      {"(abc\\", {"err:unexpected end of input@5"}},
      {"x <41", {"0:Keyword(Unknown x)", "err:unexpected end of input@2"}},
      {"<", {"err:unexpected end of input@0"}},
      {"-.", {"err:invalid token at position 0: invalid number@0"}},
      {" +.x", {"err:invalid token at position 1: invalid number@1"}},
      // Integers beyond 64 bits are the reals their digits denote; beyond
      // the doubles, still an error.
      {"9223372036854775808", {"0:Real(9223372036854775808)", "end"}},
      {"-9223372036854775809", {"0:Real(-9223372036854775808)", "end"}},
      {"+99999999999999999999 1", {"0:Real(1e+20)", "22:Int(1)", "end"}},
      {"123456789012345678901234567890", {"0:Real(1.2345678901234568e+29)", "end"}},
      {std::string(400, '9') + " 1",
       {"err:invalid token at position 0: invalid int: " + std::string(400, '9') + "@400"}},
  };
  // The number after '@' differs by kind of error. An unclosed "(" leaves the position at the end
  // of input, an unclosed hex string at its '<', and an invalid number at its start. The 400-digit
  // integer is too large for a double, yet its digits are consumed, so the position is 400.
  for (const auto& c : cases) EXPECT_EQ(tokenize(c.input), c.tokens) << "input: " << c.input;
}

TEST(PSBaseParser, OctalEscapesTakeAtMostThreeDigits) {
  auto p = PSBaseParser::from_bytes(std::string_view("(\\0053\\400\\7)"));
  auto r = p.next_token();
  ASSERT_TRUE(r.ok() && r.value());
  // \005 ends after three digits, which leaves the 3 as plain text. \400 is octal for 256, and
  // only its low eight bits are kept, giving 0. \7 shows that one digit is enough.
  EXPECT_EQ(*r.value()->second.string_if(), (Bytes{0x05, '3', 0x00, 0x07}));
}

TEST(PSBaseParser, NullBytesAreWhitespaceAndStringContent) {
  // The length is passed explicitly because the literal begins with a NUL, which would otherwise
  // make the string empty.
  std::string in("\0(\0)", 4);
  auto p = PSBaseParser::from_bytes(in);
  auto r = p.next_token();
  ASSERT_TRUE(r.ok() && r.value());
  EXPECT_EQ(r.value()->first, 1u);
  EXPECT_EQ(*r.value()->second.string_if(), (Bytes{0}));
}

// std::from_chars accepts no leading '+', and v stays 0 if nothing can be read, so the text passed
// in must start with a digit, a dot or a minus sign.
double standard_conversion(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

TEST(PSBaseParser, RealsFollowTheFastFormulaUntilOverflow) {
  // Too many fraction digits for 64 bits: the standard conversion decides.
  {
    auto p = PSBaseParser::from_bytes(std::string_view("0.1234567890123456789012"));
    auto r = p.next_token();
    ASSERT_TRUE(r.ok() && r.value());
    EXPECT_EQ(*r.value()->second.real_if(), standard_conversion("0.1234567890123456789012"));
  }
  {
    // Here the integer part is the one that does not fit: 12345678901234567890 is above the
    // int64_t maximum of about 9.22e18.
    auto p = PSBaseParser::from_bytes(std::string_view("+12345678901234567890.5"));
    auto r = p.next_token();
    ASSERT_TRUE(r.ok() && r.value());
    EXPECT_EQ(*r.value()->second.real_if(), 12345678901234567890.5);
  }
  // Within range: integer part plus fraction over 10^n built by repeated x10.
  {
    auto p = PSBaseParser::from_bytes(std::string_view("-2.675"));
    auto r = p.next_token();
    ASSERT_TRUE(r.ok() && r.value());
    // The comparison is exact. Dividing and then adding rounds twice and can differ in the last
    // bit from the double nearest to 2.675, so the expected value repeats the arithmetic instead
    // of using the literal.
    EXPECT_EQ(*r.value()->second.real_if(), -(2.0 + 675.0 / 1000.0));
  }
  // A real too large for a double is refused with its text.
  {
    // 400 nines lie far above the largest double, which is about 1.8e308.
    std::string big = std::string(400, '9') + ".0";
    auto p = PSBaseParser::from_bytes(big);
    auto r = p.next_token();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "invalid token at position 0: invalid real: " + big);
    // The whole number has been consumed, so the next read does not meet this error again, unlike
    // "invalid number".
    EXPECT_EQ(p.tell(), big.size());
  }
}

TEST(PSBaseParser, PositionsAndRemaining) {
  auto p = PSBaseParser::from_bytes(std::string_view("  /Key (v) 1"));
  auto r = p.next_token();
  ASSERT_TRUE(r.ok() && r.value());
  // token_pos is where the last token starts, here the slash at 2, and tell is the byte after its
  // end.
  EXPECT_EQ(p.token_pos(), 2u);
  EXPECT_EQ(p.tell(), 6u);
  auto rest = p.remaining();
  EXPECT_EQ(std::string(rest.begin(), rest.end()), " (v) 1");
  // Offset 11 is the digit 1. token_pos moves along with the position, before another token has
  // been read.
  p.set_pos(11);
  EXPECT_EQ(p.token_pos(), 11u);
  r = p.next_token();
  ASSERT_TRUE(r.ok() && r.value());
  EXPECT_EQ(*r.value()->second.int_if(), 1);
  p.set_pos(100);  // past the end: end of input, not an error
  EXPECT_TRUE(p.remaining().empty());
  r = p.next_token();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value().has_value());
}

TEST(PSBaseParser, ErrorsLeaveThePositionAsDocumented) {
  // "invalid number" does not move: reading again meets the same error.
  auto p = PSBaseParser::from_bytes(std::string_view("-. 5"));
  EXPECT_FALSE(p.next_token().ok());
  EXPECT_EQ(p.tell(), 0u);
  // Since nothing was consumed, a caller that wants to go on has to move the position itself or it
  // will loop on this error.
  auto again = p.next_token();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().to_string(), "invalid token at position 0: invalid number");
}

TEST(PSBaseParser, BorrowedInputIsReadInPlace) {
  const std::string buf = "[1 (x)]";
  ByteView view(reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
  auto p = PSBaseParser::new_borrowed(view);
  EXPECT_EQ(p.data().form(), PSData::Form::Borrowed);
  // The same address shows that no copy was made, so buf has to outlive p.
  EXPECT_EQ(p.data().data(), view.data());
  auto shared = SharedBytes::copy_of(std::string_view("7"));
  auto q = PSBaseParser::new_shared(shared);
  // Shared input is read in place too: the parser's view begins at the same address as the buffer.
  EXPECT_EQ(q.data().data(), shared.data());
  auto r = q.next_token();
  ASSERT_TRUE(r.ok() && r.value());
  EXPECT_EQ(*r.value()->second.int_if(), 7);
}

TEST(NameFromBytes, LatinOneReading) {
  const uint8_t bytes[] = {'A', 0x80, 0xFF, 0x00};
  // Bytes from 0x80 up take two bytes in UTF-8: 0x80 gives C2 80 and 0xFF gives C3 BF. The NUL is
  // kept as content, so the expected length of 6 has to be stated.
  EXPECT_EQ(name_from_bytes(ByteView(bytes)), std::string("A\xC2\x80\xC3\xBF\0", 6));
}

TEST(DecodeHexString, StopOffsets) {
  std::string s = "x<41 42>y";
  ByteView v(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The second argument is the offset of the '<'. The offset returned lies after the '>', which is
  // at 7, so it is 8.
  auto r = decode_hex_string(v, 1);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().first, (Bytes{0x41, 0x42}));
  EXPECT_EQ(r.value().second, 8u);
  std::string t = "<4/";
  // The '/' ends the string without being consumed, so the offset is 2, and the single digit 4 is
  // completed to 0x40.
  auto r2 = decode_hex_string(ByteView(reinterpret_cast<const uint8_t*>(t.data()), t.size()), 0);
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(r2.value().first, (Bytes{0x40}));
  EXPECT_EQ(r2.value().second, 2u);
  std::string u = "<41 ";
  // Only a space follows the digits, and whitespace does not end a hex string, so the input runs
  // out before the string is complete.
  auto r3 = decode_hex_string(ByteView(reinterpret_cast<const uint8_t*>(u.data()), u.size()), 0);
  ASSERT_FALSE(r3.ok());
  EXPECT_TRUE(r3.error().is(PdfError::Kind::UnexpectedEof));
}

TEST(PSToken, ValueSemanticsAndDeepDestruction) {
  PSTokenDict d;
  d.emplace("k", PSToken::make_array({PSToken::make_int(1), PSToken::make_literal("x")}));
  PSToken a = PSToken::make_dict(d);
  PSToken b = a;
  EXPECT_EQ(a, b);
  // Changes the array nested inside b. Had the copy shared its contents with a, the two would
  // still be equal.
  b.dict_if()->at("k").array_if()->push_back(PSToken::make_bool(true));
  EXPECT_NE(a, b);
  // The type takes part in equality, so the integer 1 and the real 1.0 differ.
  EXPECT_NE(PSToken::make_int(1), PSToken::make_real(1.0));
  EXPECT_EQ(PSToken::make_keyword(Keyword::unknown("zz")),
            PSToken::make_keyword(Keyword::from_bytes(std::string_view("zz"))));

  PSToken deep = PSToken::make_array({});
  // Each round wraps the previous token in a new array of one element. Moving it avoids copying
  // the whole chain every time, which would make 500000 levels far too slow.
  for (int i = 0; i < 500000; ++i) {
    PSTokenArray one;
    one.push_back(std::move(deep));
    deep = PSToken::make_array(std::move(one));
  }
  deep = PSToken::make_int(0);  // would overflow the stack if it recursed
  EXPECT_TRUE(deep.is_int());
}

}  // namespace
}  // namespace vostrel
