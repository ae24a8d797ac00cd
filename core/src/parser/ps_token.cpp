/*
 * Implements the parts of a token that must cope with nesting: moving, destruction, comparison and
 * display. Assignment, the destructor and drop_payload all rely on release_nested, which takes
 * nested containers apart with a work list so that destruction depth does not grow with the input.
 * A moved-from container becomes integer 0, and that is what makes the flattening end.
 */
#include "parser/ps_token.h"

#include <charconv>
#include <ostream>

namespace vostrel {

namespace {

bool is_container(const PSToken& t) { return t.is_array() || t.is_dict(); }

}  // namespace

PSToken PSToken::make_dict(PSTokenDict dict) {
  // Index 7 must stay equal to Type::Dict, because type() casts the variant index.
  return PSToken(Storage(std::in_place_index<7>, Box<PSTokenDict>(std::move(dict))));
}

PSToken& PSToken::operator=(PSToken&& o) noexcept {
  if (this == &o) return *this;
  if (!is_container(*this)) {
    // Only a container can own `o`: assign in place.
    v_ = std::move(o.v_);
    o.v_.emplace<0>(0);
    return *this;
  }
  {
    // The old value may own `o`; keep it until the move is done.
    Storage old = std::move(v_);
    v_ = std::move(o.v_);
    o.v_.emplace<0>(0);
    // Wrapping the old payload in a token sends it through the flattening destructor.
    PSToken doomed{std::move(old)};
  }
  return *this;
}

PSToken::~PSToken() {
  if (is_container(*this)) release_nested();
}

void PSToken::drop_payload() {
  if (is_container(*this)) release_nested();
  v_.emplace<0>(0);
}

// Example: for [[[1]]], the outer array gives up [[1]] and keeps a 0 in its place; [[1]] is then
// popped and gives up [1], which has no container inside. Each array is destroyed holding only
// plain values, which are left for their parent to free.
void PSToken::release_nested() {
  std::vector<PSToken> pending;
  auto take = [&pending](PSToken& t) {
    if (auto* a = t.array_if()) {
      for (auto& c : *a)
        if (is_container(c)) pending.push_back(std::move(c));
    } else if (auto* d = t.dict_if()) {
      for (auto& [k, c] : *d)
        if (is_container(c)) pending.push_back(std::move(c));
    }
  };
  take(*this);
  while (!pending.empty()) {
    // Moved out first, since pop_back destroys the slot and take may reallocate the list.
    PSToken t = std::move(pending.back());
    pending.pop_back();
    take(t);
  }
}

const PSTokenDict* PSToken::dict_if() const {
  auto* b = std::get_if<7>(&v_);
  return b ? b->get() : nullptr;
}
PSTokenDict* PSToken::dict_if() {
  auto* b = std::get_if<7>(&v_);
  return b ? b->get() : nullptr;
}

// Types must match, so Int 1 differs from Real 1.0. Both literal forms count as Literal, hence the
// byte check: the names with bytes FE and FF share the text U+FFFD but are not equal. Arrays and
// dictionaries compare recursively.
bool PSToken::operator==(const PSToken& o) const {
  if (type() != o.type()) return false;
  switch (type()) {
    case Type::Int: return *int_if() == *o.int_if();
    case Type::Real: return *real_if() == *o.real_if();
    case Type::Bool: return *bool_if() == *o.bool_if();
    case Type::Literal: return *literal_if() == *o.literal_if() && literal_bytes() == o.literal_bytes();
    case Type::Keyword: return *keyword_if() == *o.keyword_if();
    case Type::String: return *string_if() == *o.string_if();
    case Type::Array: return *array_if() == *o.array_if();
    case Type::Dict: return *dict_if() == *o.dict_if();
  }
  return false;
}

std::string PSToken::debug_string() const {
  // Large enough for the longest results: 20 characters for an int64_t and 24 for a double in
  // shortest form. to_chars writes no terminator, so the text ends at r.ptr.
  char buf[32];
  switch (type()) {
    case Type::Int: {
      auto r = std::to_chars(buf, buf + sizeof buf, *int_if());
      return "Int(" + std::string(buf, r.ptr) + ")";
    }
    case Type::Real: {
      auto r = std::to_chars(buf, buf + sizeof buf, *real_if());
      return "Real(" + std::string(buf, r.ptr) + ")";
    }
    case Type::Bool: return *bool_if() ? "Bool(true)" : "Bool(false)";
    case Type::Literal: return "Literal(" + *literal_if() + ")";
    case Type::Keyword: {
      const auto& k = *keyword_if();
      std::string s = std::string("Keyword(") + k.name();
      if (k.is_unknown()) s += " " + std::string(k.as_bytes());
      return s + ")";
    }
    case Type::String: {
      const auto& b = *string_if();
      return "String(" + std::string(b.begin(), b.end()) + ")";
    }
    case Type::Array: {
      std::string s = "Array[";
      bool first = true;
      for (const auto& t : *array_if()) {
        if (!first) s += ", ";
        first = false;
        s += t.debug_string();
      }
      return s + "]";
    }
    // Only the size is shown, as the map's iteration order is unspecified.
    case Type::Dict: return "Dict{" + std::to_string(dict_if()->size()) + " keys}";
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const PSToken& t) { return os << t.debug_string(); }

}  // namespace vostrel
