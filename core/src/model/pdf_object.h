// PDFObject: one PDF value. Indirect references stay references; following
// them is the document's job.
//
// Names are held as UTF-8 text of their Latin-1 reading: each name byte is the
// character with the same code (0..255), so an all-ASCII name is its own text.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

struct PDFObjRef {
  uint32_t objid = 0;
  uint32_t genno = 0;
  bool operator==(const PDFObjRef&) const = default;
};

class PDFObject;
class PDFStream;

// Heap cell with value semantics (deep copy), used to break the recursion of
// the object types.
template <class T>
class Box {
 public:
  explicit Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using PDFArray = std::vector<PDFObject>;
// Unordered: nothing may depend on its iteration order.
using PDFDict = std::unordered_map<std::string, PDFObject, NameHash, std::equal_to<>>;

class PDFObject {
 public:
  enum class Type : uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict, Stream, Ref };

  PDFObject() = default;
  PDFObject(const PDFObject&) = default;
  PDFObject(PDFObject&& o) noexcept : v_(std::move(o.v_)) { o.v_ = std::monostate{}; }
  PDFObject& operator=(const PDFObject&) = default;
  PDFObject& operator=(PDFObject&& o) noexcept;
  ~PDFObject();

  static PDFObject null() { return PDFObject(); }
  static PDFObject make_bool(bool b);
  static PDFObject make_int(int64_t i);
  static PDFObject make_real(double d);
  static PDFObject make_name(std::string name);
  static PDFObject make_string(Bytes bytes);
  static PDFObject make_string(std::string_view bytes);
  static PDFObject make_array(PDFArray items);
  static PDFObject make_dict(PDFDict dict);
  static PDFObject make_stream(PDFStream stream);
  static PDFObject make_ref(PDFObjRef ref);
  static PDFObject make_ref(uint32_t objid, uint32_t genno) { return make_ref(PDFObjRef{objid, genno}); }

  Type type() const { return static_cast<Type>(v_.index()); }
  // "null", "bool", "int", "real", "name", "string", "array", "dict", "stream", "ref".
  const char* type_name() const;
  static const char* type_name(Type t);

  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_int() const { return type() == Type::Int; }
  bool is_real() const { return type() == Type::Real; }
  bool is_number() const { return is_int() || is_real(); }
  bool is_name() const { return type() == Type::Name; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_dict() const { return type() == Type::Dict; }
  bool is_stream() const { return type() == Type::Stream; }
  bool is_ref() const { return type() == Type::Ref; }

  // Typed accessors: exactly one variant each (as_num takes Int or Real);
  // otherwise PdfError::TypeError(expected, type_name()).
  Result<bool> as_bool() const;
  Result<int64_t> as_int() const;
  Result<double> as_num() const;
  Result<const std::string*> as_name() const;
  Result<const Bytes*> as_string() const;
  Result<const PDFArray*> as_array() const;
  Result<const PDFDict*> as_dict() const;
  Result<const PDFStream*> as_stream() const;
  Result<PDFObjRef> as_ref() const;

  // Non-failing probes for hot paths: null when the variant differs.
  const bool* bool_if() const { return std::get_if<1>(&v_); }
  const int64_t* int_if() const { return std::get_if<2>(&v_); }
  const double* real_if() const { return std::get_if<3>(&v_); }
  const std::string* name_if() const { return std::get_if<4>(&v_); }
  const Bytes* string_if() const { return std::get_if<5>(&v_); }
  const PDFArray* array_if() const { return std::get_if<6>(&v_); }
  PDFArray* array_if() { return std::get_if<6>(&v_); }
  const PDFDict* dict_if() const;
  PDFDict* dict_if();
  const PDFStream* stream_if() const;
  PDFStream* stream_if();
  const PDFObjRef* ref_if() const { return std::get_if<9>(&v_); }
  // Int or Real as a double.
  std::optional<double> num_if() const;

  // Dict lookup (not for streams); null when not a dict or the key is absent.
  const PDFObject* get(std::string_view key) const;

  bool operator==(const PDFObject& other) const;

 private:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Bytes,
                               PDFArray, Box<PDFDict>, Box<PDFStream>, PDFObjRef>;
  explicit PDFObject(Storage v) : v_(std::move(v)) {}
  // Moves nested containers out into a work list, so that destroying a deep
  // object never recurses once per level.
  void release_nested();

  Storage v_;
};

// A stream: its dictionary, raw bytes (shared between copies, never mutated),
// and the decoded bytes once a caller stores them.
class PDFStream {
 public:
  PDFStream(PDFDict attrs, Bytes rawdata);
  PDFStream(PDFDict attrs, SharedBytes rawdata);

  const PDFObject* get(std::string_view name) const;
  // The first present key of `names`, in order; null when none or empty.
  const PDFObject* get_any(std::initializer_list<std::string_view> names) const;
  void set_objid(uint32_t objid, uint32_t genno);
  const SharedBytes& get_rawdata() const { return rawdata; }
  bool rawdata_is_decrypted() const { return rawdata_decrypted; }
  // Replaces the raw bytes by their decrypted form and drops any decoded data.
  void set_rawdata_decrypted(Bytes bytes);
  void set_rawdata_decrypted(SharedBytes bytes);

  bool operator==(const PDFStream& other) const;

  PDFDict attrs;
  SharedBytes rawdata;
  bool rawdata_decrypted = false;
  std::optional<Bytes> data;
  std::optional<uint32_t> objid;
  std::optional<uint32_t> genno;
};

// A resolved object as the document hands it out: shared and immutable.
using PDFObjectPtr = std::shared_ptr<const PDFObject>;

// Dictionary lookup by key; null when absent.
inline const PDFObject* dict_get(const PDFDict& dict, std::string_view key) {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

}  // namespace vostrel
