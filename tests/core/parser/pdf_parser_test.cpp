/*
 * Checks how PDFParser builds PDF objects from tokens: references, arrays, dictionaries, scalars
 * and bare words, along with exact error texts and positions. Most cases read one object from a
 * fresh parser through parse or error_of, while tests that read on keep a parser of their own. An
 * integer may begin a reference, so the parser looks up to two tokens further and puts back what
 * it does not use. Several cases check that nothing is lost or reordered by this lookahead.
 */
#include "parser/pdf_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

PDFObject int_(int64_t v) { return PDFObject::make_int(v); }

// Returns the first object only, so text after it is not checked.
Result<PDFObject> parse(std::string_view text) {
  auto p = PDFParser::from_bytes(text);
  return p.parse_object();
}

// Success gives "ok", which matches none of the expected error texts, so an input that parses by
// mistake fails the comparison.
std::string error_of(std::string_view text) {
  auto r = parse(text);
  return r.ok() ? std::string("ok") : r.error().to_string();
}

TEST(PDFParser, ReferencesNeedTwoIntegersAndR) {
  EXPECT_EQ(parse("12 0 R").value(), PDFObject::make_ref(12, 0));
  // Object numbers are reduced to 32 bits: -1 becomes 2^32 - 1, and 4294967297, which is 2^32 + 1,
  // becomes 1.
  EXPECT_EQ(parse("-1 0 R").value(), PDFObject::make_ref(4294967295u, 0));
  EXPECT_EQ(parse("4294967297 2 R").value(), PDFObject::make_ref(1, 2));

  auto p = PDFParser::from_bytes(std::string_view("12 0 obj"));
  EXPECT_EQ(p.parse_object().value(), int_(12));
  // The two tokens read ahead come back in source order.
  auto t1 = p.next_token();
  ASSERT_TRUE(t1.ok() && t1.value());
  EXPECT_EQ(*t1.value(), PSToken::make_int(0));
  auto t2 = p.next_token();
  ASSERT_TRUE(t2.ok() && t2.value());
  EXPECT_TRUE(t2.value()->is_keyword(Keyword::Kind::Obj));
  // Once the tokens put back are used up, the position is the one after obj, the full 8 bytes.
  EXPECT_EQ(p.tell(), 8u);
}

TEST(PDFParser, IntegersAtTheEnd) {
  EXPECT_EQ(parse("5").value(), int_(5));
  auto p = PDFParser::from_bytes(std::string_view("5 6"));
  EXPECT_EQ(p.parse_object().value(), int_(5));
  EXPECT_EQ(p.parse_object().value(), int_(6));
  EXPECT_TRUE(p.parse_object().error().is(PdfError::Kind::UnexpectedEof));
  // A tokenizer failure after an integer is dropped there and met on the next read.
  auto q = PDFParser::from_bytes(std::string_view("5 -."));
  EXPECT_EQ(q.parse_object().value(), int_(5));
  EXPECT_EQ(q.parse_object().error().to_string(), "invalid token at position 2: invalid number");
  // The failure now comes at the second token of the lookahead, so the 6 already read has to be
  // put back rather than lost with it.
  auto s = PDFParser::from_bytes(std::string_view("5 6 -."));
  EXPECT_EQ(s.parse_object().value(), int_(5));
  EXPECT_EQ(s.parse_object().value(), int_(6));
}

TEST(PDFParser, ArraysAndDictionaries) {
  EXPECT_EQ(parse("[1 2 R 3]").value(),
            PDFObject::make_array({PDFObject::make_ref(1, 2), int_(3)}));
  // 1 and 2 look like a reference until 3 arrives in place of R. Both tokens go back, and 2 is
  // then tried in the same way against 3 and the closing bracket.
  EXPECT_EQ(parse("[1 2 3]").value(), PDFObject::make_array({int_(1), int_(2), int_(3)}));
  EXPECT_EQ(parse("[1 0 R 2]").value(), PDFObject::make_array({PDFObject::make_ref(1, 0), int_(2)}));
  // A repeated key keeps its last value.
  EXPECT_EQ(parse("<< /A 1 /A 2 >>").value(), PDFObject::make_dict({{"A", int_(2)}}));
  // Almost no spaces here, so delimiters alone must end names and numbers, and the 5 must stay an
  // integer when a name follows it.
  auto d = parse("<</Type/Page/Kids[3 0 R 4 0 R]/Len 5/F<</X(s)>>/N null/T true/H<41>>>").value();
  ASSERT_TRUE(d.is_dict());
  EXPECT_EQ(*d.get("Type"), PDFObject::make_name("Page"));
  EXPECT_EQ(*d.get("Kids"),
            PDFObject::make_array({PDFObject::make_ref(3, 0), PDFObject::make_ref(4, 0)}));
  EXPECT_EQ(*d.get("Len"), int_(5));
  EXPECT_EQ(*d.get("F")->get("X"), PDFObject::make_string(std::string_view("s")));
  EXPECT_TRUE(d.get("N")->is_null());
  EXPECT_EQ(*d.get("T"), PDFObject::make_bool(true));
  EXPECT_EQ(*d.get("H"), PDFObject::make_string(std::string_view("A")));
  EXPECT_EQ(parse("[]").value(), PDFObject::make_array({}));
  EXPECT_EQ(parse("<<>>").value(), PDFObject::make_dict({}));
}

TEST(PDFParser, ScalarsAndBareWords) {
  EXPECT_TRUE(parse("null").value().is_null());
  EXPECT_EQ(parse("true").value(), PDFObject::make_bool(true));
  EXPECT_EQ(parse("false").value(), PDFObject::make_bool(false));
  EXPECT_EQ(parse("-2.5").value(), PDFObject::make_real(-2.5));
  // #e9 is the byte 0xE9, read as Latin-1 and stored as the UTF-8 bytes C3 A9.
  EXPECT_EQ(parse("/caf#e9").value(), PDFObject::make_name("caf\xC3\xA9"));
  // A value written without its slash is accepted as a name.
  auto d = parse("<< /Filter FlateDecode >>").value();
  EXPECT_EQ(*d.get("Filter"), PDFObject::make_name("FlateDecode"));
  // A bare non-ASCII word becomes a name by the Latin-1 reading.
  EXPECT_EQ(parse("\xE9t\xE9").value(), PDFObject::make_name("\xC3\xA9t\xC3\xA9"));
}

TEST(PDFParser, Errors) {
  struct Case {
    const char* input;
    const char* error;
  };
  // An unexpected token is reported at the position after it, so DictEnd in "<< /A >>" gives 8,
  // while an invalid number is reported at its start, 3 in "[1 -.]". In "<< /A <41 >>" the hex
  // string skips the space and takes the first '>', which leaves a lone '>' where a key is
  // expected.
  const Case cases[] = {
      {"<< /A >>", "invalid token at position 8: unexpected keyword: DictEnd"},
      {"<< 1 2 >>", "invalid token at position 4: expected name as dict key"},
      {"[1 2", "unexpected end of input"},
      {"<< /A 1", "unexpected end of input"},
      {"", "unexpected end of input"},
      {"  % just a comment", "unexpected end of input"},
      {"endobj", "invalid token at position 6: unexpected keyword: EndObj"},
      {"]", "invalid token at position 1: unexpected keyword: ArrayEnd"},
      {"[ 1 BT ]", "invalid token at position 6: unexpected keyword: BT"},
      {"[(abc", "unexpected end of input"},
      {"<< /A <41 >>", "invalid token at position 12: expected name as dict key"},
      {"<< /A <41", "unexpected end of input"},
      {"[1 -.]", "invalid token at position 3: invalid number"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.input), c.error) << c.input;

  auto p = PDFParser::from_bytes(std::string_view(""));
  // The tokenizer delivers brackets as separate keywords, so an array token has to be pushed by
  // hand. The input is empty, hence position 0.
  p.push_back(PSToken::make_array({}));
  EXPECT_EQ(p.parse_object().error().to_string(),
            "invalid token at position 0: unexpected compound token");
}

TEST(PDFParser, NestingIsBounded) {
  const size_t limit = PDFParser::kMaxNestingDepth;
  std::string ok = std::string(limit, '[') + std::string(limit, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  // The first bracket beyond the limit is the one refused, and the position is the one just after
  // it.
  EXPECT_EQ(error_of(deep), "invalid token at position " + std::to_string(limit + 1) +
                                ": nesting too deep");
  std::string dicts;
  for (size_t i = 0; i < 100000; ++i) dicts += "<</K";
  EXPECT_NE(error_of(dicts).find("nesting too deep"), std::string::npos);
  std::string huge(1000000, '[');
  EXPECT_NE(error_of(huge).find("nesting too deep"), std::string::npos);
}

TEST(PDFParser, BorrowedSliceOffsets) {
  const std::string file = "garbage 7 0 obj << /X 1 >> endobj";
  ByteView all(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  // The slice begins at the "<<", and positions count from there, not from the start of the file:
  // "<< /X 1 >>" is 10 bytes long, so tell gives 10.
  PDFParser p(all.subspan(16));
  EXPECT_EQ(p.parse_object().value(), PDFObject::make_dict({{"X", int_(1)}}));
  EXPECT_EQ(p.tell(), 10u);
  auto rest = p.remaining();
  EXPECT_EQ(std::string(rest.begin(), rest.end()), " endobj");
}

}  // namespace
}  // namespace vostrel
