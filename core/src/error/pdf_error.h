// The one error type of the core: every failure that input can cause is a
// PdfError value returned in place of a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <system_error>

namespace vostrel {

class PdfError {
 public:
  // Declaration order is part of the contract (callers and bindings match on it).
  enum class Kind : uint8_t {
    TokenError,
    UnexpectedEof,
    UnknownGlyph,
    InvalidUnicode,
    TypeError,
    KeyError,
    Io,
    ObjectNotFound,
    NoValidXRef,
    SyntaxError,
    NoPageLabels,
    NotInitialized,
    DecodeError,
    InvalidArgument,
    SaslPrepError,
    CMapNotFound,
    DestinationNotFound,
    EncryptionError,
  };

  static PdfError token_error(size_t pos, std::string msg);
  static PdfError unexpected_eof();
  static PdfError unknown_glyph(std::string name);
  static PdfError invalid_unicode(uint32_t value);
  // `expected` and `got` must be static texts (type names).
  static PdfError type_error(const char* expected, const char* got);
  static PdfError key_error(std::string key);
  static PdfError io(std::error_code code);
  static PdfError object_not_found(uint32_t objid);
  static PdfError no_valid_xref();
  static PdfError syntax_error(std::string msg);
  static PdfError no_page_labels();
  static PdfError not_initialized();
  static PdfError decode_error(std::string msg);
  static PdfError invalid_argument(std::string msg);
  static PdfError saslprep_error(std::string msg);
  static PdfError cmap_not_found(std::string name);
  static PdfError destination_not_found(std::string name);
  static PdfError encryption_error(std::string msg);

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }

  // Payload accessors; meaningful only for the kinds that carry them.
  size_t pos() const { return pos_; }                  // TokenError
  const std::string& text() const { return text_; }    // every kind with a string
  uint32_t value() const { return value_; }            // InvalidUnicode, ObjectNotFound
  const char* expected() const { return expected_; }   // TypeError
  const char* got() const { return got_; }             // TypeError
  const std::error_code& io_code() const { return io_; }  // Io

  // The display form: the one textual form the core defines.
  std::string to_string() const;

  bool operator==(const PdfError& other) const;

 private:
  explicit PdfError(Kind kind) : kind_(kind) {}

  Kind kind_;
  size_t pos_ = 0;
  uint32_t value_ = 0;
  const char* expected_ = "";
  const char* got_ = "";
  std::string text_;
  std::error_code io_;
};

std::ostream& operator<<(std::ostream& os, const PdfError& e);

}  // namespace vostrel
