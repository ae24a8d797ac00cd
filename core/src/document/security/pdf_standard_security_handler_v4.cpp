#include "document/security/pdf_standard_security_handler_v4.h"

#include <string>

#include "document/security/crypt_filter.h"
#include "document/security/encrypt_dict.h"

namespace vostrel {

namespace {

constexpr size_t kRevision4KeyBytes = 16;

}  // namespace

Result<std::unique_ptr<PDFStandardSecurityHandlerV4>> PDFStandardSecurityHandlerV4::create(
    const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password) {
  using namespace encrypt_dict;
  const int64_t r = VOSTREL_TRY(get_int(encrypt, "R"));
  if (r != 4)
    return PdfError::encryption_error("V4 handler requires R=4, got R=" + std::to_string(r));
  Bytes o = VOSTREL_TRY(get_bytes(encrypt, "O"));
  Bytes u = VOSTREL_TRY(get_bytes(encrypt, "U"));
  const uint32_t p = VOSTREL_TRY(get_uint32(encrypt, "P"));
  const std::string strf_name = get_name_default(encrypt, "StrF", "Identity");
  const std::string stmf_name = get_name_default(encrypt, "StmF", "Identity");
  const PDFDict cf = get_dict(encrypt, "CF").value_or(PDFDict{});
  const CryptMethod strf = VOSTREL_TRY(resolve_crypt_method(cf, strf_name));
  const CryptMethod stmf = VOSTREL_TRY(resolve_crypt_method(cf, stmf_name));
  const bool encrypt_metadata = get_bool_default(encrypt, "EncryptMetadata", true);
  Bytes docid = doc_id.empty() ? Bytes() : doc_id.front();

  std::unique_ptr<PDFStandardSecurityHandlerV4> handler(new PDFStandardSecurityHandlerV4(
      strf, stmf, encrypt_metadata,
      StandardKeyDerivation(r, kRevision4KeyBytes, std::move(o), std::move(u), p,
                            std::move(docid), encrypt_metadata)));
  auto key = handler->derivation.authenticate(password);
  if (!key) return PdfError::encryption_error("Incorrect password");
  handler->key = std::move(*key);
  return handler;
}

Bytes PDFStandardSecurityHandlerV4::decrypt_rc4(uint32_t objid, uint16_t genno,
                                                ByteView data) const {
  return decrypt_rc4_object(key.view(), objid, genno, data);
}

Bytes PDFStandardSecurityHandlerV4::decrypt_aes128(uint32_t objid, uint16_t genno,
                                                   ByteView data) const {
  return decrypt_aes128_object(key.view(), objid, genno, data);
}

Bytes PDFStandardSecurityHandlerV4::decrypt_with_method(CryptMethod method, uint32_t objid,
                                                        uint16_t genno, ByteView data) const {
  switch (method) {
    case CryptMethod::V2: return decrypt_rc4(objid, genno, data);
    case CryptMethod::AESV2: return decrypt_aes128(objid, genno, data);
    case CryptMethod::Identity:
    case CryptMethod::AESV3: break;  // AES-256 belongs to revisions 5 and 6
  }
  return Bytes(data.begin(), data.end());
}

Bytes PDFStandardSecurityHandlerV4::decrypt(uint32_t objid, uint16_t genno, ByteView data,
                                            const PDFDict* attrs) const {
  if (!encrypt_metadata && is_metadata_stream(attrs)) return Bytes(data.begin(), data.end());
  return decrypt_with_method(attrs ? stmf : strf, objid, genno, data);
}

}  // namespace vostrel
