// SegmentedContentLexer: the content-stream lexer over the joined, decoded
// content streams. It never copies the streams; only a keyword that crosses a
// stream boundary is gathered into a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/result.h"
#include "interp/content_operands.h"
#include "interp/segmented_cursor.h"
#include "interp/unclosed_strings.h"
#include "model/shared_bytes.h"
#include "parser/keyword.h"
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

  // The operator loop's form, with nothing allocated per token: an operand
  // becomes a record in `out` (Token), the bytes of a name or string
  // appended to `sink`; a keyword goes into `kw` (Keyword). The same tokens
  // and errors as lex.
  enum class OperandStatus : uint8_t { Operand, Keyword, End, Error };
  OperandStatus lex_operand(size_t& pos, ContentOperand& out, Keyword& kw, Bytes& sink);

  // The operator loop's fast road over the current segment: plain numbers
  // are pushed onto `stack` while it holds fewer than `limit` operands, up
  // to the first keyword, which goes into `kw` with its position (true).
  // False: it stopped before a token it leaves to lex_operand (the cursor at
  // the end of the last token read). The same tokens as lex_operand.
  bool lex_plain_run(ContentOperands& stack, size_t limit, Keyword& kw, size_t& pos);
  // The items of an array being read (a kerned text array), while they are
  // numbers, strings without nesting or escapes and hex strings of digits
  // and white space that end in the current segment: appended to `list` (a string's bytes to
  // `sink`), at most `limit` of them. Stops before any other token, the cursor at the end of the
  // last item read; returns how many. The same items as lex_operand.
  size_t lex_array_run(std::vector<ContentOperand>& list, Bytes& sink, size_t limit);

  size_t tell() const { return cursor.tell(); }
  void set_pos(size_t p) { cursor.set_pos(p); }
  size_t total_len() const { return cursor.total_len(); }

  // Inline-image data after the one white-space byte that follows ID, up to
  // `end_marker` (two bytes followed by white space or the end), without the
  // one end-of-line before the marker. With `known_len`, exactly that many
  // bytes when white space and the marker follow them; see PDFContentParser.
  Bytes read_inline_data(ByteView end_marker, std::optional<uint64_t> known_len = std::nullopt);

  void skip_whitespace();

  SegmentedCursor cursor;

 private:
  void skip_comment();
  // Each appends the bytes it reads to `sink`; on an error the sink is as
  // it was.
  ContentOperand parse_name(Bytes& sink);
  std::optional<PdfError> parse_string(size_t open_pos, Bytes& sink);
  std::optional<PdfError> parse_hex_string(Bytes& sink);
  bool parse_number(ContentOperand& out);
  OperandStatus fail(PdfError e);
  // A keyword into `kw`, or true / false into `out`.
  OperandStatus parse_keyword(ContentOperand& out, Keyword& kw);

  std::string scratch_;  // reused buffer for keywords split across streams
  ContentOperands token_scratch_;  // lex's records and bytes before they become a token
  Keyword keyword_scratch_;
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
