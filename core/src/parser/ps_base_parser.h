// PSBaseParser: splits PostScript-style bytes into tokens. The lowest layer of
// all PDF reading; the object parser and the stack parser pull from it.
//
// Error contract: after an error the parser is left where the error says
// (an unclosed literal string: at the end; an unterminated hex string: at the
// "<"; "invalid number": not moved at all). The tokenizer never skips bytes to
// recover, so a caller that simply calls next_token again may meet the same
// error forever. Callers stop at the first error (the core does), or move the
// position themselves with set_pos before reading on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/result.h"
#include "model/shared_bytes.h"
#include "parser/ps_data.h"
#include "parser/ps_token.h"

namespace vostrel {

class PSBaseParser {
 public:
  PSBaseParser() = default;
  explicit PSBaseParser(PSData data) : data_(std::move(data)) {}

  // Copies `data` into a new shared buffer.
  static PSBaseParser from_bytes(ByteView data);
  static PSBaseParser from_bytes(std::string_view data);
  // Over an existing shared buffer, without copying.
  static PSBaseParser new_shared(SharedBytes buffer);
  // Over a borrowed slice, read in place; the caller keeps it alive.
  static PSBaseParser new_borrowed(ByteView data);

  size_t tell() const { return pos_; }
  // Sets the position and the token start; no range check (a position at or
  // past the end reads as the end of input).
  void set_pos(size_t p) {
    pos_ = p;
    token_pos_ = p;
  }
  // Offset of the first byte of the token last started.
  size_t token_pos() const { return token_pos_; }
  // The unread bytes; empty at or past the end.
  ByteView remaining() const;
  const PSData& data() const { return data_; }
  size_t size() const { return data_.size(); }

  // The next token with the offset of its first byte; nullopt when only white
  // space and comments remain; or an error (see the contract above).
  Result<std::optional<PositionedToken>> next_token();

  // Skips white space and comments; false when the end of input is reached.
  bool skip_whitespace();

 private:
  Result<PSToken> parse_string();
  PSToken parse_literal();
  Result<PSToken> parse_hex_string();
  Result<PSToken> parse_number();
  PSToken parse_keyword();

  PSData data_;
  size_t pos_ = 0;
  size_t token_pos_ = 0;
};

// Name bytes to text: each byte is the character with the same code
// (0x80..0xFF become U+0080..U+00FF), written as UTF-8.
std::string name_from_bytes(ByteView bytes);
inline std::string name_from_bytes(std::string_view bytes) {
  return name_from_bytes(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
// Appends the same text to `out`.
void append_name_from_bytes(std::string& out, ByteView bytes);

// Decodes the hex string whose "<" is at `start`: the bytes and the offset
// where reading stopped (past a ">", or at another terminating byte), or
// PdfError::UnexpectedEof when the input ends first.
Result<std::pair<Bytes, size_t>> decode_hex_string(ByteView data, size_t start);

}  // namespace vostrel
