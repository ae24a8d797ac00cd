#include "document/security/encrypt_dict.h"

namespace vostrel::encrypt_dict {

namespace {

PdfError missing(std::string_view key) {
  return PdfError::encryption_error("Missing " + std::string(key) + " in /Encrypt");
}

}  // namespace

Result<int64_t> get_int(const PDFDict& dict, std::string_view key) {
  const PDFObject* obj = dict_get(dict, key);
  if (!obj) return missing(key);
  if (const int64_t* v = obj->int_if()) return *v;
  return PdfError::type_error("int", obj->type_name());
}

int64_t get_int_default(const PDFDict& dict, std::string_view key, int64_t fallback) {
  const PDFObject* obj = dict_get(dict, key);
  const int64_t* v = obj ? obj->int_if() : nullptr;
  return v ? *v : fallback;
}

Result<uint32_t> get_uint32(const PDFDict& dict, std::string_view key) {
  const int64_t v = VOSTREL_TRY(get_int(dict, key));
  return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
}

Result<Bytes> get_bytes(const PDFDict& dict, std::string_view key) {
  const PDFObject* obj = dict_get(dict, key);
  if (!obj) return missing(key);
  if (const Bytes* v = obj->string_if()) return *v;
  return PdfError::type_error("string", obj->type_name());
}

std::string get_name_default(const PDFDict& dict, std::string_view key, std::string_view fallback) {
  const PDFObject* obj = dict_get(dict, key);
  const std::string* v = obj ? obj->name_if() : nullptr;
  return v ? *v : std::string(fallback);
}

bool get_bool_default(const PDFDict& dict, std::string_view key, bool fallback) {
  const PDFObject* obj = dict_get(dict, key);
  const bool* v = obj ? obj->bool_if() : nullptr;
  return v ? *v : fallback;
}

std::optional<PDFDict> get_dict(const PDFDict& dict, std::string_view key) {
  const PDFObject* obj = dict_get(dict, key);
  const PDFDict* v = obj ? obj->dict_if() : nullptr;
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace vostrel::encrypt_dict
