/*
 * Turns a password into a file key with MD5 and RC4, checks that key against the stored /U value,
 * and decrypts object data under keys derived from it. Both password checks end in
 * compute_encryption_key followed by verify_encryption_key; the owner check first decrypts /O to
 * recover the user password. The two free functions at the end use no state of the class: they
 * take the file key that authenticate returns and mix in the object's numbers.
 */
#include "document/security/standard_key_derivation.h"

#include <algorithm>

#include "document/security/arcfour.h"
#include "document/security/crypt_filter.h"
#include "document/security/digest.h"

namespace vostrel {

const uint8_t PASSWORD_PADDING[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

constexpr int kKeyRehashRounds = 50;
constexpr int kRc4Passes = 20;  // Algorithms 5 and 7: the key XOR 0..19

// RC4 in place under `key`; keys here are always 1..16 bytes long.
void rc4_in_place(ByteView key, std::span<uint8_t> data) {
  // If no cipher can be made for the key, the data stays as it was.
  auto rc4 = Arcfour::create(key);
  if (rc4.ok()) rc4->process_in_place(data);
}

// RC4 in place under `key` with every byte XOR i.
void rc4_xor_key_in_place(ByteView key, uint8_t i, std::span<uint8_t> data) {
  // The XOR works on a copy, because the caller passes the same key again for the next i.
  SecretBytes k(key);
  for (size_t b = 0; b < k.size(); ++b) k[b] ^= i;
  rc4_in_place(k.view(), data);
}

}  // namespace

StandardKeyDerivation::StandardKeyDerivation(int64_t r, size_t key_length, Bytes o, Bytes u,
                                             uint32_t p, Bytes docid, bool encrypt_metadata)
    : r_(r),
      n_(key_length),
      o_(std::move(o)),
      u_(std::move(u)),
      p_(p),
      docid_(std::move(docid)),
      encrypt_metadata_(encrypt_metadata) {}

SecretBytes StandardKeyDerivation::padded_password(ByteView password) {
  SecretBytes out(32);
  // A 5-byte password is followed by the first 27 padding bytes; an empty one gives the whole
  // padding string, and anything past 32 bytes is ignored.
  const size_t n = std::min<size_t>(password.size(), 32);
  std::copy_n(password.begin(), n, out.data());
  std::copy_n(PASSWORD_PADDING, 32 - n, out.data() + n);
  return out;
}

SecretBytes StandardKeyDerivation::compute_encryption_key(ByteView password) const {
  const SecretBytes padded = padded_password(password);
  // The low byte goes first on any host: 0xFFFFFFFC is hashed as FC FF FF FF.
  const uint8_t p_le[4] = {static_cast<uint8_t>(p_), static_cast<uint8_t>(p_ >> 8),
                           static_cast<uint8_t>(p_ >> 16), static_cast<uint8_t>(p_ >> 24)};
  static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // An empty view adds nothing to the hash, so the four FF bytes count only when revision 4 leaves
  // metadata unencrypted.
  const ByteView metadata_marker =
      (r_ >= 4 && !encrypt_metadata_) ? ByteView(kNoMetadata) : ByteView();
  SecretBytes h(md5({padded.view(), o_, p_le, docid_, metadata_marker}));
  // Each round hashes just the first n bytes of the last digest, unlike the owner loop below,
  // which hashes all 16.
  if (r_ >= 3)
    for (int k = 0; k < kKeyRehashRounds; ++k) h = SecretBytes(md5({h.first(n_)}));
  return SecretBytes(h.first(n_));
}

Bytes StandardKeyDerivation::compute_u_value(ByteView key) const {
  if (r_ == 2) {
    Bytes x(PASSWORD_PADDING, PASSWORD_PADDING + 32);
    rc4_in_place(key, x);
    return x;
  }
  // From revision 3 on, a 16-byte digest goes through 20 RC4 passes: one under the plain key,
  // which equals XOR 0, then XOR 1 to 19.
  Bytes x = md5({ByteView(PASSWORD_PADDING), docid_});
  rc4_in_place(key, x);
  for (int i = 1; i < kRc4Passes; ++i) rc4_xor_key_in_place(key, static_cast<uint8_t>(i), x);
  // The digest is repeated to fill 32 bytes; verify_encryption_key compares only the first 16.
  Bytes value = x;
  value.insert(value.end(), x.begin(), x.end());
  return value;
}

bool StandardKeyDerivation::verify_encryption_key(ByteView key) const {
  const Bytes expected = compute_u_value(key);
  if (r_ == 2) return expected == u_;
  // std::equal below reads 16 bytes from both sides without checking their lengths.
  if (u_.size() < 16 || expected.size() < 16) return false;
  return std::equal(expected.begin(), expected.begin() + 16, u_.begin());
}

std::optional<SecretBytes> StandardKeyDerivation::authenticate_user_password(
    ByteView password) const {
  SecretBytes key = compute_encryption_key(password);
  if (verify_encryption_key(key.view())) return key;
  return std::nullopt;
}

std::optional<SecretBytes> StandardKeyDerivation::authenticate_owner_password(
    ByteView password) const {
  const SecretBytes padded = padded_password(password);
  SecretBytes h(md5({padded.view()}));
  if (r_ >= 3)
    for (int k = 0; k < kKeyRehashRounds; ++k) h = SecretBytes(md5({h.view()}));
  // RC4 is its own inverse, so running it over a copy of /O gives back the padded user password.
  SecretBytes user_password(o_);
  if (r_ == 2) {
    rc4_in_place(h.first(5), user_password.span());
  } else {
    // Undoes the passes from 19 down to 0. Each pass XORs in a keystream of its own, so the order
    // does not change the result.
    for (int i = kRc4Passes - 1; i >= 0; --i)
      rc4_xor_key_in_place(h.first(n_), static_cast<uint8_t>(i), user_password.span());
  }
  // A 32-byte /O yields a password that is already padded, which padded_password then takes over
  // whole.
  return authenticate_user_password(user_password.view());
}

Bytes decrypt_rc4_object(ByteView file_key, uint32_t objid, uint16_t genno, ByteView data) {
  SecretBytes k(file_key.size() + 5);
  std::copy(file_key.begin(), file_key.end(), k.data());
  uint8_t* tail = k.data() + file_key.size();
  // Low bytes first: objid 0x012345 gives 45 23 01, and its top byte is not used.
  tail[0] = static_cast<uint8_t>(objid);
  tail[1] = static_cast<uint8_t>(objid >> 8);
  tail[2] = static_cast<uint8_t>(objid >> 16);
  tail[3] = static_cast<uint8_t>(genno);
  tail[4] = static_cast<uint8_t>(genno >> 8);
  const SecretBytes h(md5({k.view()}));
  Bytes out(data.begin(), data.end());
  // The object key is 5 bytes longer than the file key, up to the digest's 16: 5 gives 10, 16
  // stays 16.
  rc4_in_place(h.first(std::min<size_t>(file_key.size() + 5, 16)), out);
  return out;
}

Bytes decrypt_aes128_object(ByteView file_key, uint32_t objid, uint16_t genno, ByteView data) {
  // Too short to hold the 16-byte initialization vector, so the data is returned unchanged.
  if (data.size() < 16) return Bytes(data.begin(), data.end());
  SecretBytes k(file_key.size() + 9);
  std::copy(file_key.begin(), file_key.end(), k.data());
  uint8_t* tail = k.data() + file_key.size();
  tail[0] = static_cast<uint8_t>(objid);
  tail[1] = static_cast<uint8_t>(objid >> 8);
  tail[2] = static_cast<uint8_t>(objid >> 16);
  tail[3] = static_cast<uint8_t>(genno);
  tail[4] = static_cast<uint8_t>(genno >> 8);
  tail[5] = 0x73;  // "sAlT"
  tail[6] = 0x41;
  tail[7] = 0x6C;
  tail[8] = 0x54;
  const SecretBytes h(md5({k.view()}));
  // AES-128 needs a 16-byte key, so the whole digest is used however short the file key is.
  return decrypt_aes_data(h.view(), data);
}

std::optional<SecretBytes> StandardKeyDerivation::authenticate(std::string_view password) const {
  const ByteView pw(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  auto key = authenticate_user_password(pw);
  if (!key) key = authenticate_owner_password(pw);
  return key;
}

}  // namespace vostrel
