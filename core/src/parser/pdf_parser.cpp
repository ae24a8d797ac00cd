/*
 * Builds PDF objects by recursive descent over the tokens of a PSBaseParser. Tokens are read
 * through next_token, which serves pushed-back ones before asking the tokenizer, so the look-ahead
 * for references stays hidden from the other readers. token_to_object_at chooses by token type;
 * read_array and read_dict call back into it for their contents and pass the nesting depth along.
 * Errors end the parse at once, except those met while looking past an integer.
 */
#include "parser/pdf_parser.h"

namespace vostrel {

PDFParser PDFParser::from_bytes(ByteView data) { return PDFParser(SharedBytes::copy_of(data)); }
PDFParser PDFParser::from_bytes(std::string_view data) {
  return PDFParser(SharedBytes::copy_of(data));
}

Result<std::optional<PSToken>> PDFParser::next_token() {
  if (!lookahead_.empty()) {
    PSToken t = std::move(lookahead_.back());
    lookahead_.pop_back();
    return std::optional<PSToken>(std::move(t));
  }
  auto r = base_.next_token();
  if (!r.ok()) return std::move(r).error();
  auto& slot = r.value();
  if (!slot) return std::optional<PSToken>();
  return std::optional<PSToken>(std::move(slot->second));
}

Result<PDFObject> PDFParser::parse_object() { return parse_object_at(0); }

Result<PDFObject> PDFParser::token_to_object(PSToken token) {
  return token_to_object_at(std::move(token), 0);
}

Result<PDFObject> PDFParser::parse_object_at(size_t depth) {
  auto r = next_token();
  if (!r.ok()) return std::move(r).error();
  if (!r.value()) return PdfError::unexpected_eof();
  return token_to_object_at(std::move(*r.value()), depth);
}

// depth is the number of arrays and dictionaries already open around this token, 0 at the top.
Result<PDFObject> PDFParser::token_to_object_at(PSToken token, size_t depth) {
  using Kind = Keyword::Kind;
  switch (token.type()) {
    case PSToken::Type::Int:
      return read_int_or_ref(*token.int_if());
    case PSToken::Type::Real:
      return PDFObject::make_real(*token.real_if());
    case PSToken::Type::Bool:
      return PDFObject::make_bool(*token.bool_if());
    case PSToken::Type::Literal:
      return PDFObject::make_name(std::move(token).take_literal());
    case PSToken::Type::String:
      return PDFObject::make_string(std::move(token).take_string());
    case PSToken::Type::Keyword: {
      const Keyword& k = *token.keyword_if();
      switch (k.kind()) {
        case Kind::ArrayStart: return read_array(depth + 1);
        case Kind::DictStart: return read_dict(depth + 1);
        // The tokenizer turns the words true and false into Bool tokens itself; these two cases
        // serve tokens handed in by a caller.
        case Kind::True: return PDFObject::make_bool(true);
        case Kind::False: return PDFObject::make_bool(false);
        case Kind::Null: return PDFObject::null();
        case Kind::Unknown:
          // A bare word where a value is expected reads as a name.
          return PDFObject::make_name(name_from_bytes(k.as_bytes()));
        // Also reached by a closing bracket or an R where a value should start.
        default:
          return PdfError::token_error(tell(), std::string("unexpected keyword: ") + k.name());
      }
    }
    case PSToken::Type::Array:
    case PSToken::Type::Dict:
      break;
  }
  return PdfError::token_error(tell(), "unexpected compound token");
}

// Reads up to two tokens past n. In "12 0 R" both are used and the result is a reference; in "[1 2
// 3]" the 2 and 3 go back and come out again as separate items.
Result<PDFObject> PDFParser::read_int_or_ref(int64_t n) {
  auto second = next_token();
  // An error or the end of input after n doesn't spoil n, which was already complete.
  if (!second.ok() || !second.value()) return PDFObject::make_int(n);
  PSToken g = std::move(*second.value());
  if (!g.is_int()) {
    push_back(std::move(g));
    return PDFObject::make_int(n);
  }
  auto third = next_token();
  if (!third.ok() || !third.value()) {
    push_back(std::move(g));
    return PDFObject::make_int(n);
  }
  PSToken r = std::move(*third.value());
  if (r.is_keyword(Keyword::Kind::R)) {
    // Low 32 bits, taken as unsigned: "-1 0 R" is object 4294967295.
    return PDFObject::make_ref(static_cast<uint32_t>(static_cast<uint64_t>(n)),
                               static_cast<uint32_t>(static_cast<uint64_t>(*g.int_if())));
  }
  // The lookahead is a stack, so the later token goes back first and g is read again before r.
  push_back(std::move(r));
  push_back(std::move(g));
  return PDFObject::make_int(n);
}

// The opening bracket is already consumed. The outermost array has depth 1, so 256 levels are
// accepted and the 257th fails.
Result<PDFObject> PDFParser::read_array(size_t depth) {
  if (depth > kMaxNestingDepth) return PdfError::token_error(tell(), "nesting too deep");
  PDFArray items;
  while (true) {
    auto r = next_token();
    if (!r.ok()) return std::move(r).error();
    if (!r.value()) return PdfError::unexpected_eof();
    PSToken& t = *r.value();
    if (t.is_keyword(Keyword::Kind::ArrayEnd)) break;
    auto obj = token_to_object_at(std::move(t), depth);
    if (!obj.ok()) return std::move(obj).error();
    items.push_back(std::move(obj).value());
  }
  return PDFObject::make_array(std::move(items));
}

Result<PDFObject> PDFParser::read_dict(size_t depth) {
  if (depth > kMaxNestingDepth) return PdfError::token_error(tell(), "nesting too deep");
  PDFDict dict;
  while (true) {
    auto r = next_token();
    if (!r.ok()) return std::move(r).error();
    if (!r.value()) return PdfError::unexpected_eof();
    PSToken& t = *r.value();
    // Checked just where a key may stand; directly after a key, ">>" goes to parse_object_at and
    // is an unexpected keyword.
    if (t.is_keyword(Keyword::Kind::DictEnd)) break;
    if (!t.is_literal()) return PdfError::token_error(tell(), "expected name as dict key");
    std::string key = std::move(t).take_literal();
    auto value = parse_object_at(depth);
    if (!value.ok()) return std::move(value).error();
    // A repeated key keeps its last value: "/A 1 /A 2" leaves 2.
    dict.insert_or_assign(std::move(key), std::move(value).value());
  }
  return PDFObject::make_dict(std::move(dict));
}

}  // namespace vostrel
