// Standard security handler, revisions 5 and 6: a 256-bit file key unlocked by
// the password through /OE or /UE, and AES-256 for strings and streams.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "document/security/crypt_method.h"
#include "document/security/pdf_security_handler.h"
#include "document/security/secret_bytes.h"

namespace vostrel {

class PDFStandardSecurityHandlerV5 final : public PDFSecurityHandler {
 public:
  static constexpr size_t kMaxPasswordBytes = 127;

  // Fails with the readers' errors, "V5 handler requires R=5 or R=6, got
  // R={}", the length messages of /O, /U, /OE and /UE, the crypt-filter
  // errors or "Incorrect password", in that order. The document id is unused.
  static Result<std::unique_ptr<PDFStandardSecurityHandlerV5>> create(
      const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password);

  Bytes decrypt(uint32_t objid, uint16_t genno, ByteView data,
                const PDFDict* attrs) const override;
  Bytes decrypt_with_method(CryptMethod method, ByteView data) const;
  Bytes decrypt_aes256(ByteView data) const;

  // Owner first, then user: the file key, or nothing.
  std::optional<SecretBytes> authenticate(std::string_view password) const;
  // Revision 6: SASLprep (the raw text when it refuses; "" stays empty);
  // revision 5: the raw text. Cut to 127 bytes.
  SecretBytes normalize_password(std::string_view password) const;
  // 32 bytes: one SHA-256 for revision 5, Algorithm 2.B for revision 6.
  SecretBytes password_hash(ByteView password, ByteView salt, ByteView vector) const;
  static SecretBytes r5_password(ByteView password, ByteView salt, ByteView vector);
  static SecretBytes r6_password(ByteView password, ByteView salt, ByteView vector);
  // The 16 bytes read as one big-endian number, mod 3.
  static int bytes_mod_3(ByteView bytes);

  const SecretBytes& file_key() const { return key; }
  int64_t revision() const { return r; }
  CryptMethod string_method() const { return strf; }
  CryptMethod stream_method() const { return stmf; }
  bool encrypts_metadata() const { return encrypt_metadata; }

 private:
  PDFStandardSecurityHandlerV5() = default;

  SecretBytes key;
  int64_t r = 0;
  Bytes oe;
  Bytes ue;
  Bytes o_hash;
  Bytes o_validation_salt;
  Bytes o_key_salt;
  Bytes u_hash;
  Bytes u_validation_salt;
  Bytes u_key_salt;
  Bytes u;
  CryptMethod strf = CryptMethod::Identity;
  CryptMethod stmf = CryptMethod::Identity;
  bool encrypt_metadata = true;
};

}  // namespace vostrel
