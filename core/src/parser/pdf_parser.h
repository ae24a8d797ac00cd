// PDFParser: reads PDF objects from tokens. Arrays and dictionaries nest by
// recursion, bounded by kMaxNestingDepth; indirect references ("n g R") are
// found by looking two tokens ahead.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "model/pdf_object.h"
#include "parser/ps_base_parser.h"
#include "parser/ps_token.h"

namespace vostrel {

class PDFParser {
 public:
  // Deeper arrays/dictionaries fail with TokenError "nesting too deep" instead
  // of exhausting the stack.
  static constexpr size_t kMaxNestingDepth = 256;

  // Over a borrowed slice (no copy); offsets are relative to the slice.
  explicit PDFParser(ByteView data) : base_(PSBaseParser::new_borrowed(data)) {}
  // Over a shared buffer, without copying.
  explicit PDFParser(SharedBytes data) : base_(PSBaseParser::new_shared(std::move(data))) {}
  // Over a copy of `data` in a new shared buffer.
  static PDFParser from_bytes(ByteView data);
  static PDFParser from_bytes(std::string_view data);

  size_t tell() const { return base_.tell(); }
  ByteView remaining() const { return base_.remaining(); }
  PSBaseParser& base() { return base_; }
  const PSBaseParser& base() const { return base_; }

  void push_back(PSToken token) { lookahead_.push_back(std::move(token)); }
  bool has_lookahead() const { return !lookahead_.empty(); }
  // Drops tokens read ahead (after moving the tokenizer with base().set_pos).
  void clear_lookahead() { lookahead_.clear(); }

  // The most recently pushed-back token, else the tokenizer's next token
  // (offset dropped); nullopt at the end of input.
  Result<std::optional<PSToken>> next_token();

  // One object. UnexpectedEof at the end of input; tokenizer errors unchanged.
  Result<PDFObject> parse_object();
  // The object that begins with the already read `token`.
  Result<PDFObject> token_to_object(PSToken token);

 private:
  Result<PDFObject> token_to_object_at(PSToken token, size_t depth);
  Result<PDFObject> parse_object_at(size_t depth);
  Result<PDFObject> read_int_or_ref(int64_t n);
  Result<PDFObject> read_array(size_t depth);
  Result<PDFObject> read_dict(size_t depth);

  PSBaseParser base_;
  std::vector<PSToken> lookahead_;  // last in, first out
};

}  // namespace vostrel
