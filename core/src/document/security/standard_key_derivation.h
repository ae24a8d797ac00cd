// The MD5/RC4 password algorithms of the standard security handler shared by
// revisions 2, 3 and 4: file key from a password, the expected /U value, and
// the user and owner password checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/security/secret_bytes.h"
#include "model/shared_bytes.h"

namespace vostrel {

// The 32-byte padding string of the standard security handler.
extern const uint8_t PASSWORD_PADDING[32];

class StandardKeyDerivation {
 public:
  // `key_length` is n, the file key length in bytes (1..16); `r` is 2, 3 or 4.
  // `encrypt_metadata` matters for revision 4 only.
  StandardKeyDerivation(int64_t r, size_t key_length, Bytes o, Bytes u, uint32_t p, Bytes docid,
                        bool encrypt_metadata);

  // The password's first 32 bytes, completed from PASSWORD_PADDING.
  static SecretBytes padded_password(ByteView password);

  SecretBytes compute_encryption_key(ByteView password) const;
  Bytes compute_u_value(ByteView key) const;
  bool verify_encryption_key(ByteView key) const;
  std::optional<SecretBytes> authenticate_user_password(ByteView password) const;
  std::optional<SecretBytes> authenticate_owner_password(ByteView password) const;
  // The file key from `password` as the user password, else as the owner's.
  std::optional<SecretBytes> authenticate(std::string_view password) const;

  int64_t revision() const { return r_; }
  size_t key_length() const { return n_; }

 private:
  int64_t r_;
  size_t n_;
  Bytes o_;
  Bytes u_;
  uint32_t p_;
  Bytes docid_;
  bool encrypt_metadata_;
};

// Algorithm 1, RC4 form: RC4 of `data` under the object key derived from
// `file_key`, the low 3 bytes of `objid` and the 2 bytes of `genno`.
Bytes decrypt_rc4_object(ByteView file_key, uint32_t objid, uint16_t genno, ByteView data);

// Algorithm 1, AES form: AES-128 under MD5(file key, objid, genno, "sAlT").
Bytes decrypt_aes128_object(ByteView file_key, uint32_t objid, uint16_t genno, ByteView data);

}  // namespace vostrel
