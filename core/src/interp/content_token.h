// ContentToken: one token of page content as the operator loop receives it.
#pragma once

#include <utility>
#include <variant>

#include "model/shared_bytes.h"
#include "parser/keyword.h"
#include "parser/ps_token.h"

namespace vostrel {

// A whole inline image (BI ... ID data EI): the dictionary as written (keys
// not expanded) and the data bytes as they stand in the content.
struct InlineImageToken {
  PSTokenDict dict;
  Bytes data;
  bool operator==(const InlineImageToken&) const = default;
};

class ContentToken {
 public:
  enum class Type : uint8_t { Operand, Keyword, InlineImage };

  static ContentToken operand(PSToken t) { return ContentToken(Storage(std::in_place_index<0>, std::move(t))); }
  static ContentToken keyword(Keyword k) { return ContentToken(Storage(std::in_place_index<1>, std::move(k))); }
  static ContentToken inline_image(InlineImageToken img) {
    return ContentToken(Storage(std::in_place_index<2>, std::move(img)));
  }

  Type type() const { return static_cast<Type>(v_.index()); }
  PSToken* operand_if() { return std::get_if<0>(&v_); }
  const PSToken* operand_if() const { return std::get_if<0>(&v_); }
  const Keyword* keyword_if() const { return std::get_if<1>(&v_); }
  InlineImageToken* inline_image_if() { return std::get_if<2>(&v_); }
  const InlineImageToken* inline_image_if() const { return std::get_if<2>(&v_); }

  bool operator==(const ContentToken&) const = default;

 private:
  using Storage = std::variant<PSToken, Keyword, InlineImageToken>;
  explicit ContentToken(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

}  // namespace vostrel
