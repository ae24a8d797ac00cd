// Standard security handler, revisions 2 (40-bit RC4) and 3 (RC4 up to 128
// bits). Every string and stream is RC4 under its own object key.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "document/security/pdf_security_handler.h"
#include "document/security/standard_key_derivation.h"

namespace vostrel {

class PDFStandardSecurityHandlerV2 final : public PDFSecurityHandler {
 public:
  // Reads R, Length, O, U and P, then authenticates `password` (UTF-8) as the
  // user password, then as the owner password. Fails with the readers'
  // errors, "Unsupported revision: R={}", "Unsupported key length: {} bits"
  // (a revision-3 /Length below 8 gives no key) or "Incorrect password".
  static Result<std::unique_ptr<PDFStandardSecurityHandlerV2>> create(
      const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password);

  Bytes decrypt(uint32_t objid, uint16_t genno, ByteView data,
                const PDFDict* attrs) const override;
  Bytes decrypt_rc4(uint32_t objid, uint16_t genno, ByteView data) const;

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
  int64_t revision() const { return r; }
  // /Length after the cap at 128 bits.
  int64_t key_length_bits() const { return length; }

 private:
  PDFStandardSecurityHandlerV2(int64_t r, int64_t length, StandardKeyDerivation derivation)
      : r(r), length(length), derivation(std::move(derivation)) {}

  SecretBytes key;
  int64_t r;
  int64_t length;
  StandardKeyDerivation derivation;  // holds O, U, P and the document id
};

}  // namespace vostrel
