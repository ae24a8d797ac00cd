// ContentOperands: the operand stack of the operator loop. Numbers, names,
// strings and flat arrays of those are small plain records; the bytes of
// names and strings sit in one buffer of the stack, so showing a string
// allocates nothing. Only what is rare in content (dictionaries, nested
// arrays, procedures, keywords inside an inline image's dictionary) is kept
// as a general token.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/shared_bytes.h"
#include "parser/ps_token.h"

namespace vostrel {

class ContentOperand {
 public:
  // Name: bytes (utf8() tells whether they are also its text). Array: items
  // of the stack's array list, each a number, bool, name or string. Token:
  // a general token of the stack.
  enum class Kind : uint8_t { Int, Real, Bool, Name, String, Array, Token };

  ContentOperand() = default;
  static ContentOperand make_int(int64_t v) { return ContentOperand(Kind::Int, static_cast<uint64_t>(v), 0); }
  static ContentOperand make_real(double v) { return ContentOperand(Kind::Real, std::bit_cast<uint64_t>(v), 0); }
  static ContentOperand make_bool(bool v) { return ContentOperand(Kind::Bool, v ? 1 : 0, 0); }
  static ContentOperand make_name(size_t offset, size_t len, bool utf8) {
    ContentOperand o(Kind::Name, offset, len);
    o.utf8_ = utf8;
    return o;
  }
  static ContentOperand make_string(size_t offset, size_t len) { return ContentOperand(Kind::String, offset, len); }
  static ContentOperand make_array(size_t first, size_t count) { return ContentOperand(Kind::Array, first, count); }
  static ContentOperand make_token(size_t index) { return ContentOperand(Kind::Token, index, 0); }

  // For the number scanner, which fills its output in place.
  void set_int(int64_t v) { *this = make_int(v); }
  void set_real(double v) { *this = make_real(v); }

  Kind kind() const { return kind_; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Real; }
  int64_t int_value() const { return static_cast<int64_t>(a_); }
  double real_value() const { return std::bit_cast<double>(a_); }
  bool bool_value() const { return a_ != 0; }
  bool utf8() const { return utf8_; }
  size_t offset() const { return static_cast<size_t>(a_); }  // Name, String, Array, Token
  size_t length() const { return static_cast<size_t>(b_); }  // Name, String, Array

 private:
  ContentOperand(Kind kind, uint64_t a, uint64_t b) : kind_(kind), a_(a), b_(b) {}

  Kind kind_ = Kind::Int;
  bool utf8_ = false;
  uint64_t a_ = 0;
  uint64_t b_ = 0;
};

class ContentOperands {
 public:
  ContentOperands() = default;
  // Moving leaves the source empty.
  ContentOperands(ContentOperands&& o) noexcept { swap(o); }
  ContentOperands& operator=(ContentOperands&& o) noexcept {
    ContentOperands taken(std::move(o));
    swap(taken);
    return *this;
  }

  // ---- The stack, bottom first ----
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const ContentOperand& back() const { return items_[size_ - 1]; }
  const ContentOperand& operator[](size_t i) const { return items_[i]; }
  const ContentOperand* begin() const { return items_.get(); }
  const ContentOperand* end() const { return items_.get() + size_; }
  void pop_back() { --size_; }
  // Empties the stack and everything its records point into; capacities stay.
  void clear() {
    size_ = 0;
    array_items_.clear();
    bytes_.clear();
    tokens_.clear();
  }
  void swap(ContentOperands& o) noexcept {
    items_.swap(o.items_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    array_items_.swap(o.array_items_);
    bytes_.swap(o.bytes_);
    tokens_.swap(o.tokens_);
  }

  // ---- Reading records of this stack ----
  ByteView bytes_of(const ContentOperand& o) const { return ByteView(bytes_.data() + o.offset(), o.length()); }
  std::string_view name_bytes(const ContentOperand& o) const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data() + o.offset()), o.length());
  }
  // A name's text: its bytes, each invalid UTF-8 sequence replaced by U+FFFD.
  std::string name_text(const ContentOperand& o) const;
  std::span<const ContentOperand> array_items(const ContentOperand& o) const {
    return std::span<const ContentOperand>(array_items_).subspan(o.offset(), o.length());
  }
  const PSToken& token(const ContentOperand& o) const { return tokens_[o.offset()]; }
  // The record as a general token (a general one is moved out).
  PSToken take_token(const ContentOperand& o);
  // The same without moving anything out.
  PSToken to_token(const ContentOperand& o) const;

  // ---- Building (the content parser) ----
  void push(const ContentOperand& o) {
    // Growing out of line keeps the common push (room left) short enough to inline.
    if (size_ == capacity_) [[unlikely]]
      grow();
    items_[size_++] = o;
  }
  void push_token(PSToken&& t) {
    tokens_.push_back(std::move(t));
    push(ContentOperand::make_token(tokens_.size() - 1));
  }
  // Bytes of names and strings are appended here by the lexer.
  Bytes& byte_sink() { return bytes_; }
  std::vector<ContentOperand>& array_list() { return array_items_; }

 private:
  void grow();

  // The stack: a plain array, so that a push with room left is a store
  // wherever it is inlined (a vector's push stays a call in the lexer).
  std::unique_ptr<ContentOperand[]> items_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<ContentOperand> array_items_;
  Bytes bytes_;
  std::vector<PSToken> tokens_;
};

}  // namespace vostrel
