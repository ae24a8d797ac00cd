/*
 * Maps a named crypt filter to its method and decrypts AES data stored with its IV in front.
 * Filter lookup reports an unknown name or method as an error, while decryption has no error
 * result and returns the stored bytes when it cannot proceed.
 */
#include "document/security/crypt_filter.h"

#include <string>

#include "document/security/aes.h"

namespace vostrel {

Result<CryptMethod> resolve_crypt_method(const PDFDict& cf, std::string_view name) {
  // Tested before the lookup, so Identity needs no entry in CF.
  if (name == "Identity") return CryptMethod::Identity;
  const PDFObject* entry = dict_get(cf, name);
  const PDFDict* filter = entry ? entry->dict_if() : nullptr;
  if (!filter)
    return PdfError::encryption_error("Crypt filter '" + std::string(name) + "' not found in CF");
  const PDFObject* cfm = dict_get(*filter, "CFM");
  const std::string* method = cfm ? cfm->name_if() : nullptr;
  // A filter without a CFM name counts as None and so maps to Identity.
  const std::string_view m = method ? std::string_view(*method) : std::string_view("None");
  if (m == "V2") return CryptMethod::V2;
  if (m == "AESV2") return CryptMethod::AESV2;
  if (m == "AESV3") return CryptMethod::AESV3;
  if (m == "None") return CryptMethod::Identity;
  return PdfError::encryption_error("Unknown crypt filter method: " + std::string(m));
}

bool is_metadata_stream(const PDFDict* attrs) {
  if (!attrs) return false;
  const PDFObject* type = dict_get(*attrs, "Type");
  const std::string* name = type ? type->name_if() : nullptr;
  return name && *name == "Metadata";
}

Bytes decrypt_aes_data(ByteView key, ByteView data) {
  // Too short to hold an IV; exactly 16 bytes is an IV with no data.
  if (data.size() < kAesBlockSize) return Bytes(data.begin(), data.end());
  auto plain = aes_cbc_decrypt(key, data.first(kAesBlockSize), data.subspan(kAesBlockSize));
  // Keys come from our own derivation, so a refusal means a broken invariant
  // of ours; keep the data as stored rather than lose it.
  if (!plain.ok()) return Bytes(data.begin(), data.end());
  ByteView kept = unpad_aes(*plain);
  plain->resize(kept.size());
  return std::move(plain).value();
}

}  // namespace vostrel
