/*
 * Builds the error values, compares them and turns them into text. Each factory sets the kind and
 * only the payload fields that kind needs, leaving the others at their defaults. The matching case
 * in to_string reads those same fields, so a factory and its case must change together. The
 * defaults also let equality compare all fields without looking at the kind.
 */
#include "error/pdf_error.h"

#include <charconv>

namespace vostrel {

namespace {

std::string decimal(uint64_t v) {
  // The largest 64-bit value has 20 digits, so the conversion always fits. to_chars writes no
  // terminating zero, so r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Lower-case digits without leading zeros: 0xD800 becomes "0xd800". Eight digits at most, so the
// buffer suffices.
std::string hex(uint32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, r.ptr);
}

}  // namespace

PdfError PdfError::token_error(size_t pos, std::string msg) {
  PdfError e(Kind::TokenError);
  e.pos_ = pos;
  e.text_ = std::move(msg);
  return e;
}
PdfError PdfError::unexpected_eof() { return PdfError(Kind::UnexpectedEof); }
PdfError PdfError::unknown_glyph(std::string name) {
  PdfError e(Kind::UnknownGlyph);
  e.text_ = std::move(name);
  return e;
}
// Shares value_ with object_not_found; the kind decides whether it is printed in hex or in
// decimal.
PdfError PdfError::invalid_unicode(uint32_t value) {
  PdfError e(Kind::InvalidUnicode);
  e.value_ = value;
  return e;
}
// Stores the two pointers, not copies of the texts, so the texts must outlive the error and its
// copies.
PdfError PdfError::type_error(const char* expected, const char* got) {
  PdfError e(Kind::TypeError);
  e.expected_ = expected;
  e.got_ = got;
  return e;
}
PdfError PdfError::key_error(std::string key) {
  PdfError e(Kind::KeyError);
  e.text_ = std::move(key);
  return e;
}
// Keeps the code itself; its message is looked up only when to_string runs.
PdfError PdfError::io(std::error_code code) {
  PdfError e(Kind::Io);
  e.io_ = code;
  return e;
}
PdfError PdfError::object_not_found(uint32_t objid) {
  PdfError e(Kind::ObjectNotFound);
  e.value_ = objid;
  return e;
}
PdfError PdfError::no_valid_xref() { return PdfError(Kind::NoValidXRef); }
PdfError PdfError::syntax_error(std::string msg) {
  PdfError e(Kind::SyntaxError);
  e.text_ = std::move(msg);
  return e;
}
PdfError PdfError::no_page_labels() { return PdfError(Kind::NoPageLabels); }
PdfError PdfError::not_initialized() { return PdfError(Kind::NotInitialized); }
PdfError PdfError::decode_error(std::string msg) {
  PdfError e(Kind::DecodeError);
  e.text_ = std::move(msg);
  return e;
}
PdfError PdfError::invalid_argument(std::string msg) {
  PdfError e(Kind::InvalidArgument);
  e.text_ = std::move(msg);
  return e;
}
PdfError PdfError::saslprep_error(std::string msg) {
  PdfError e(Kind::SaslPrepError);
  e.text_ = std::move(msg);
  return e;
}
PdfError PdfError::cmap_not_found(std::string name) {
  PdfError e(Kind::CMapNotFound);
  e.text_ = std::move(name);
  return e;
}
PdfError PdfError::destination_not_found(std::string name) {
  PdfError e(Kind::DestinationNotFound);
  e.text_ = std::move(name);
  return e;
}
PdfError PdfError::encryption_error(std::string msg) {
  PdfError e(Kind::EncryptionError);
  e.text_ = std::move(msg);
  return e;
}

std::string PdfError::to_string() const {
  // There is no default label, so a compiler can warn when a new kind has no case here.
  switch (kind_) {
    case Kind::TokenError:
      return "invalid token at position " + decimal(pos_) + ": " + text_;
    case Kind::UnexpectedEof:
      return "unexpected end of input";
    case Kind::UnknownGlyph:
      return "unknown glyph name: " + text_;
    case Kind::InvalidUnicode:
      return "invalid unicode codepoint: " + hex(value_);
    case Kind::TypeError:
      // The first operand must be a std::string, because two character pointers cannot be joined
      // with +.
      return std::string("type error: expected ") + expected_ + ", got " + got_;
    case Kind::KeyError:
      return "key not found: " + text_;
    case Kind::Io:
      // The system's description, then " (os error N)".
      return "io error: " + io_.message() + " (os error " + std::to_string(io_.value()) + ")";
    case Kind::ObjectNotFound:
      return "PDF object not found: " + decimal(value_);
    case Kind::NoValidXRef:
      return "no valid xref table found";
    case Kind::SyntaxError:
      return "PDF syntax error: " + text_;
    case Kind::NoPageLabels:
      return "document has no page labels";
    case Kind::NotInitialized:
      return "PDF document not initialized";
    case Kind::DecodeError:
      return "decode error: " + text_;
    case Kind::InvalidArgument:
      return "invalid argument: " + text_;
    case Kind::SaslPrepError:
      return "SASLprep: " + text_;
    case Kind::CMapNotFound:
      return "CMap not found: " + text_;
    case Kind::DestinationNotFound:
      return "named destination not found: " + text_;
    case Kind::EncryptionError:
      return "encryption error: " + text_;
  }
  // Reached only if kind_ holds a value outside the enumeration, as every enumerator returns
  // above.
  return {};
}

// The type names are compared as text through string_view; comparing the bare pointers would tell
// apart equal names stored at different addresses.
bool PdfError::operator==(const PdfError& o) const {
  return kind_ == o.kind_ && pos_ == o.pos_ && value_ == o.value_ &&
         std::string_view(expected_) == o.expected_ &&
         std::string_view(got_) == o.got_ && text_ == o.text_ && io_ == o.io_;
}

std::ostream& operator<<(std::ostream& os, const PdfError& e) {
  return os << e.to_string();
}

}  // namespace vostrel
