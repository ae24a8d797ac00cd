// Standard security handler, revision 4: named crypt filters choose RC4,
// AES-128 or nothing, separately for strings and streams; the key is 16 bytes.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "document/security/crypt_method.h"
#include "document/security/pdf_security_handler.h"
#include "document/security/standard_key_derivation.h"

namespace vostrel {

class PDFStandardSecurityHandlerV4 final : public PDFSecurityHandler {
 public:
  // Fails with the readers' errors, "V4 handler requires R=4, got R={}",
  // "Crypt filter '{}' not found in CF", "Unknown crypt filter method: {}"
  // or "Incorrect password", in that order.
  static Result<std::unique_ptr<PDFStandardSecurityHandlerV4>> create(
      const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password);

  Bytes decrypt(uint32_t objid, uint16_t genno, ByteView data,
                const PDFDict* attrs) const override;
  Bytes decrypt_with_method(CryptMethod method, uint32_t objid, uint16_t genno,
                            ByteView data) const;
  Bytes decrypt_rc4(uint32_t objid, uint16_t genno, ByteView data) const;
  Bytes decrypt_aes128(uint32_t objid, uint16_t genno, ByteView data) const;

  std::optional<SecretBytes> authenticate_user_password(ByteView password) const {
    return derivation.authenticate_user_password(password);
  }
  std::optional<SecretBytes> authenticate_owner_password(ByteView password) const {
    return derivation.authenticate_owner_password(password);
  }
  SecretBytes compute_encryption_key(ByteView password) const {
    return derivation.compute_encryption_key(password);
  }
  Bytes compute_u_value(ByteView key) const { return derivation.compute_u_value(key); }
  bool verify_encryption_key(ByteView key) const { return derivation.verify_encryption_key(key); }

  const SecretBytes& file_key() const { return key; }
  CryptMethod string_method() const { return strf; }
  CryptMethod stream_method() const { return stmf; }
  bool encrypts_metadata() const { return encrypt_metadata; }

 private:
  PDFStandardSecurityHandlerV4(CryptMethod strf, CryptMethod stmf, bool encrypt_metadata,
                               StandardKeyDerivation derivation)
      : strf(strf),
        stmf(stmf),
        encrypt_metadata(encrypt_metadata),
        derivation(std::move(derivation)) {}

  SecretBytes key;
  CryptMethod strf;
  CryptMethod stmf;
  bool encrypt_metadata;
  StandardKeyDerivation derivation;  // holds R, O, U, P and the document id
};

}  // namespace vostrel
