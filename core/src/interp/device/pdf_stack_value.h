// PDFStackValue: a marked-content property value as the devices receive it.
// Values built by the interpreter are depth-limited, so copying and destroying
// them recurses only a bounded number of levels.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/pdf_object.h"
#include "model/shared_bytes.h"

namespace vostrel {

// A tagged value over a variant, built through the make_ functions and read through the _if
// accessors. Each accessor returns null when the value holds another type and converts nothing:
// real_if() on an Int is null. The pointers lead into the value itself and last no longer than
// what it holds.
class PDFStackValue {
 public:
  // type() casts the variant's index to this enum, so the order here, the order of the
  // alternatives in Storage and the index numbers in the functions below must change together.
  enum class Type : uint8_t { Int, Real, Bool, Name, String, Array, Dict };
  using Array = std::vector<PDFStackValue>;
  using Dict = std::unordered_map<std::string, PDFStackValue, NameHash, std::equal_to<>>;

  // The alternative is chosen by index, so no implicit conversion between integer, real and bool
  // can decide which one is built.
  static PDFStackValue make_int(int64_t v) { return PDFStackValue(Storage(std::in_place_index<0>, v)); }
  static PDFStackValue make_real(double v) { return PDFStackValue(Storage(std::in_place_index<1>, v)); }
  static PDFStackValue make_bool(bool v) { return PDFStackValue(Storage(std::in_place_index<2>, v)); }
  static PDFStackValue make_name(std::string v) {
    return PDFStackValue(Storage(std::in_place_index<3>, NameText{std::move(v)}));
  }
  static PDFStackValue make_string(Bytes v) {
    return PDFStackValue(Storage(std::in_place_index<4>, std::move(v)));
  }
  static PDFStackValue make_array(Array v) {
    return PDFStackValue(Storage(std::in_place_index<5>, std::move(v)));
  }
  static PDFStackValue make_dict(Dict v) {
    return PDFStackValue(Storage(std::in_place_index<6>, Box<Dict>(std::move(v))));
  }

  Type type() const { return static_cast<Type>(v_.index()); }

  const int64_t* int_if() const { return std::get_if<0>(&v_); }
  const double* real_if() const { return std::get_if<1>(&v_); }
  const bool* bool_if() const { return std::get_if<2>(&v_); }
  const std::string* name_if() const {
    auto* n = std::get_if<3>(&v_);
    return n ? &n->text : nullptr;
  }
  const Bytes* string_if() const { return std::get_if<4>(&v_); }
  const Array* array_if() const { return std::get_if<5>(&v_); }
  const Dict* dict_if() const {
    auto* d = std::get_if<6>(&v_);
    return d ? d->get() : nullptr;
  }
  // Dictionaries are the only kind that can be changed in place through an accessor.
  Dict* dict_if() {
    auto* d = std::get_if<6>(&v_);
    return d ? d->get() : nullptr;
  }

  bool operator==(const PDFStackValue& o) const;

 private:
  struct NameText {
    std::string text;
    bool operator==(const NameText&) const = default;
  };
  using Storage = std::variant<int64_t, double, bool, NameText, Bytes, Array, Box<Dict>>;
  explicit PDFStackValue(Storage v) : v_(std::move(v)) {}

  // The dictionary is boxed because this class is still incomplete at this point: the standard
  // lets std::vector have an incomplete element type, but gives no such promise for
  // std::unordered_map.
  Storage v_;
};

// The property map of a BDC section.
using PDFStackDict = PDFStackValue::Dict;

// The types must match first, so Int 1 differs from Real 1.0, and a name differs from a string
// with the same bytes. Arrays compare in order, dictionaries regardless of order, and both recurse
// into their values. Reals follow double comparison, so a NaN is unequal even to itself.
inline bool PDFStackValue::operator==(const PDFStackValue& o) const {
  if (v_.index() != o.v_.index()) return false;
  switch (type()) {
    case Type::Int: return *int_if() == *o.int_if();
    case Type::Real: return *real_if() == *o.real_if();
    case Type::Bool: return *bool_if() == *o.bool_if();
    case Type::Name: return *name_if() == *o.name_if();
    case Type::String: return *string_if() == *o.string_if();
    case Type::Array: return *array_if() == *o.array_if();
    case Type::Dict: return *dict_if() == *o.dict_if();
  }
  // Reached only when both variants are valueless after an exception, since their shared index
  // then matches no Type.
  return false;
}

}  // namespace vostrel
