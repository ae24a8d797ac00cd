// Readers of /Encrypt entries shared by all handlers. Entries are taken as
// stored: a reference is never resolved here and counts as the wrong type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "model/pdf_object.h"

namespace vostrel::encrypt_dict {

// Required integer: TypeError("int", found) for another type,
// EncryptionError "Missing {key} in /Encrypt" when absent.
Result<int64_t> get_int(const PDFDict& dict, std::string_view key);
// Integer, or `fallback` when absent or of another type.
int64_t get_int_default(const PDFDict& dict, std::string_view key, int64_t fallback);
// get_int, then the low 32 bits of the two's-complement value.
Result<uint32_t> get_uint32(const PDFDict& dict, std::string_view key);
// Required string: TypeError("string", found) or "Missing {key} in /Encrypt".
Result<Bytes> get_bytes(const PDFDict& dict, std::string_view key);
std::string get_name_default(const PDFDict& dict, std::string_view key, std::string_view fallback);
bool get_bool_default(const PDFDict& dict, std::string_view key, bool fallback);
// A copy of a direct dictionary entry; nothing otherwise.
std::optional<PDFDict> get_dict(const PDFDict& dict, std::string_view key);

}  // namespace vostrel::encrypt_dict
