// SegmentedContentLexer: the content-stream lexer over the joined, decoded
// content streams. It never copies the streams; only a keyword that crosses a
// stream boundary is gathered into a buffer of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "error/result.h"
#include "interp/segmented_cursor.h"
#include "interp/unclosed_strings.h"
#include "model/shared_bytes.h"
#include "parser/ps_char_class.h"
#include "parser/ps_token.h"

namespace vostrel {

class SegmentedContentLexer {
 public:
  SegmentedContentLexer() = default;
  explicit SegmentedContentLexer(std::vector<SharedBytes> segments)
      : cursor(std::move(segments)) {}

  // None at the end of the content, a token with its position, or an error
  // (TokenError "invalid number", UnexpectedEof inside a string).
  Result<std::optional<PositionedToken>> next_token();

  // The same without wrapping: the token goes into `out` and its position
  // into `pos`; after Error, last_error() holds the error.
  enum class LexStatus : uint8_t { Token, End, Error };
  LexStatus lex(size_t& pos, PSToken& out);
  const std::optional<PdfError>& last_error() const { return last_error_; }

  size_t tell() const { return cursor.tell(); }
  void set_pos(size_t p) { cursor.set_pos(p); }
  size_t total_len() const { return cursor.total_len(); }

  // Inline-image data from the cursor up to `end_marker` (two bytes followed
  // by white space or the end); see PDFContentParser.
  Bytes read_inline_data(ByteView end_marker);

  void skip_whitespace();

  SegmentedCursor cursor;

 private:
  void skip_comment();
  PSToken parse_literal();
  Result<PSToken> parse_string(size_t open_pos);
  Result<PSToken> parse_hex_string();
  LexStatus parse_number(size_t token_pos, PSToken& out);
  LexStatus fail(PdfError e);
  void parse_keyword(PSToken& out);

  std::string scratch_;  // reused buffer for keywords split across streams
  Bytes name_buf_;       // reused buffer for name bytes
  std::optional<PdfError> last_error_;
  // Built at the first unterminated string: later "(" known to open no
  // string fail at once instead of scanning to the end again.
  UnclosedStrings unclosed_;
};

// Byte classes of the content syntax: those of the PostScript-style syntax.
// `c` may be outside 0..255 (no byte), which belongs to no class.
constexpr bool is_content_whitespace(int c) {
  return c >= 0 && c <= 0xFF && is_ps_whitespace(static_cast<uint8_t>(c));
}
constexpr bool is_keyword_end(int c) {
  return c >= 0 && c <= 0xFF && is_ps_delimiter(static_cast<uint8_t>(c));
}
constexpr int hex_value(int c) {
  return c >= 0 && c <= 0xFF ? ps_hex_value(static_cast<uint8_t>(c)) : -1;
}

// Appends `bytes` to `out` as UTF-8, each invalid sequence replaced by U+FFFD.
void append_utf8_lossy(std::string& out, ByteView bytes);

}  // namespace vostrel
