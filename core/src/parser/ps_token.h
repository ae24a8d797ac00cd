// PSToken: one token of the PostScript-style syntax. The tokenizers produce
// the first six variants; Array and Dict come only from the stack parser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/pdf_object.h"
#include "model/shared_bytes.h"
#include "parser/keyword.h"

namespace vostrel {

class PSToken;
// A name whose bytes are not UTF-8 (content streams keep them): its text,
// each invalid sequence replaced by U+FFFD, and the bytes themselves.
struct LiteralWithBytes {
  std::string text;
  std::string bytes;
  bool operator==(const LiteralWithBytes&) const = default;
};
using PSTokenArray = std::vector<PSToken>;
// Unordered, keyed by name text like PDFDict.
using PSTokenDict = std::unordered_map<std::string, PSToken, NameHash, std::equal_to<>>;

class PSToken {
 public:
  enum class Type : uint8_t { Int, Real, Bool, Literal, Keyword, String, Array, Dict };

  PSToken() : v_(std::in_place_index<0>, int64_t{0}) {}
  PSToken(const PSToken&) = default;
  // A moved-from token that owned anything is an integer 0; a number or a
  // flag is simply copied.
  PSToken(PSToken&& o) noexcept : v_(std::move(o.v_)) {
    if (!o.holds_trivial()) o.v_.emplace<0>(0);
  }
  PSToken& operator=(const PSToken&) = default;
  PSToken& operator=(PSToken&& o) noexcept;
  ~PSToken();

  static PSToken make_int(int64_t v) { return PSToken(Storage(std::in_place_index<0>, v)); }
  static PSToken make_real(double v) { return PSToken(Storage(std::in_place_index<1>, v)); }
  static PSToken make_bool(bool v) { return PSToken(Storage(std::in_place_index<2>, v)); }
  static PSToken make_literal(std::string name) {
    return PSToken(Storage(std::in_place_index<3>, std::move(name)));
  }
  // A name whose text differs from its bytes (see LiteralWithBytes).
  static PSToken make_literal_with_bytes(std::string text, std::string bytes) {
    return PSToken(Storage(std::in_place_index<kLiteralWithBytes>,
                           Box<LiteralWithBytes>(LiteralWithBytes{std::move(text), std::move(bytes)})));
  }
  static PSToken make_keyword(vostrel::Keyword k) {
    return PSToken(Storage(std::in_place_index<4>, std::move(k)));
  }
  static PSToken make_string(Bytes bytes) {
    return PSToken(Storage(std::in_place_index<5>, std::move(bytes)));
  }
  static PSToken make_array(PSTokenArray items) {
    return PSToken(Storage(std::in_place_index<6>, std::move(items)));
  }
  static PSToken make_dict(PSTokenDict dict);

  // In-place replacements of the value, for tokenizers that refill one
  // token: no temporary token is built and moved.
  void set_int(int64_t v) {
    if (!holds_trivial()) drop_payload();
    v_.emplace<0>(v);
  }
  void set_real(double v) {
    if (!holds_trivial()) drop_payload();
    v_.emplace<1>(v);
  }
  void set_keyword(vostrel::Keyword::Kind k) {
    if (auto* kw = std::get_if<4>(&v_)) {
      *kw = vostrel::Keyword(k);
      return;
    }
    if (!holds_trivial()) drop_payload();
    v_.emplace<4>(k);
  }

  Type type() const {
    const size_t i = v_.index();
    return i == kLiteralWithBytes ? Type::Literal : static_cast<Type>(i);
  }
  bool is_int() const { return type() == Type::Int; }
  bool is_real() const { return type() == Type::Real; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_literal() const { return type() == Type::Literal; }
  bool is_keyword() const { return type() == Type::Keyword; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_dict() const { return type() == Type::Dict; }
  // True for a Keyword token of kind `k`.
  bool is_keyword(vostrel::Keyword::Kind k) const {
    auto* kw = keyword_if();
    return kw && kw->kind() == k;
  }

  // Probes: null when the variant differs.
  const int64_t* int_if() const { return std::get_if<0>(&v_); }
  const double* real_if() const { return std::get_if<1>(&v_); }
  const bool* bool_if() const { return std::get_if<2>(&v_); }
  const std::string* literal_if() const {
    if (const auto* b = std::get_if<kLiteralWithBytes>(&v_)) return &(*b)->text;
    return std::get_if<3>(&v_);
  }
  // A name's bytes: those kept for a name that is not UTF-8, else its text
  // (the token must be a literal).
  std::string_view literal_bytes() const {
    if (const auto* b = std::get_if<kLiteralWithBytes>(&v_)) return (*b)->bytes;
    return *std::get_if<3>(&v_);
  }
  const vostrel::Keyword* keyword_if() const { return std::get_if<4>(&v_); }
  const Bytes* string_if() const { return std::get_if<5>(&v_); }
  const PSTokenArray* array_if() const { return std::get_if<6>(&v_); }
  PSTokenArray* array_if() { return std::get_if<6>(&v_); }
  const PSTokenDict* dict_if() const;
  PSTokenDict* dict_if();

  // Moves the payload out (the token must hold that variant).
  std::string take_literal() && {
    if (auto* b = std::get_if<kLiteralWithBytes>(&v_)) return std::move((*b)->text);
    return std::move(*std::get_if<3>(&v_));
  }
  Bytes take_string() && { return std::move(*std::get_if<5>(&v_)); }

  // Short display form for diagnostics and test failure messages.
  std::string debug_string() const;

  bool operator==(const PSToken& o) const;

 private:
  // The last alternative is a second form of Literal, boxed: it is rare and
  // must not make every token larger.
  using Storage = std::variant<int64_t, double, bool, std::string, vostrel::Keyword, Bytes,
                               PSTokenArray, Box<PSTokenDict>, Box<LiteralWithBytes>>;
  static constexpr size_t kLiteralWithBytes = 8;
  explicit PSToken(Storage v) : v_(std::move(v)) {}
  // Flattens nested containers before destruction: deep tokens from the
  // stack parser never recurse once per level.
  void release_nested();
  // Numbers and booleans own nothing.
  bool holds_trivial() const { return v_.index() <= 2; }
  // Leaves the token an integer 0, its old payload released.
  void drop_payload();

  Storage v_;
};

std::ostream& operator<<(std::ostream& os, const PSToken& t);

// A token with the offset of its first byte.
using PositionedToken = std::pair<size_t, PSToken>;

}  // namespace vostrel
