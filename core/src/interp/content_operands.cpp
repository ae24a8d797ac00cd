/*
 * Grows the operand stack and turns its compact records into general tokens. Records hold offsets
 * into the stack's buffers instead of data, so they can be read only through the stack that built
 * them, and only until it is cleared. take_token() hands a stored token over, while to_token()
 * leaves the stack unchanged.
 */
#include "interp/content_operands.h"

#include <algorithm>

#include "utils/utf8.h"

namespace vostrel {

std::string ContentOperands::name_text(const ContentOperand& o) const {
  const std::string_view bytes = name_bytes(o);
  if (o.utf8()) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  append_utf8_lossy(text, bytes);
  return text;
}

// Capacity runs 0, 16, 32, 64 and so on. Copied records stay valid because they hold offsets, but
// pointers and references to stack items do not survive.
void ContentOperands::grow() {
  const size_t capacity = std::max<size_t>(16, capacity_ * 2);
  auto items = std::make_unique<ContentOperand[]>(capacity);
  std::copy(items_.get(), items_.get() + size_, items.get());
  items_ = std::move(items);
  capacity_ = capacity;
}

PSToken ContentOperands::take_token(const ContentOperand& o) {
  // The slot stays in tokens_, so other records' offsets still hold, but this record's token must
  // not be read again.
  if (o.kind() == ContentOperand::Kind::Token) return std::move(tokens_[o.offset()]);
  return to_token(o);
}

PSToken ContentOperands::to_token(const ContentOperand& o) const {
  using K = ContentOperand::Kind;
  switch (o.kind()) {
    case K::Int: return PSToken::make_int(o.int_value());
    case K::Real: return PSToken::make_real(o.real_value());
    case K::Bool: return PSToken::make_bool(o.bool_value());
    case K::Name:
      // The text shows U+FFFD where the bytes are not UTF-8; the bytes stay
      // for resource lookups.
      if (o.utf8()) return PSToken::make_literal(std::string(name_bytes(o)));
      return PSToken::make_literal_with_bytes(name_text(o), std::string(name_bytes(o)));
    case K::String: {
      const ByteView b = bytes_of(o);
      return PSToken::make_string(Bytes(b.begin(), b.end()));
    }
    case K::Array: {
      PSTokenArray items;
      items.reserve(o.length());
      for (const ContentOperand& e : array_items(o)) items.push_back(to_token(e));
      return PSToken::make_array(std::move(items));
    }
    case K::Token: return tokens_[o.offset()];
  }
  return PSToken();
}

}  // namespace vostrel
