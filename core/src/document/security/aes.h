// AES in CBC mode without padding, and the lenient removal of PKCS #7 block
// padding. Key derivation and the split of the IV off the data are the
// callers' business.
#pragma once

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

constexpr size_t kAesBlockSize = 16;

// Decrypts with AES-128 (16-byte key) or AES-256 (32-byte key). No padding is
// removed. A trailing partial block (damaged data) is dropped, so the result
// is `data` rounded down to whole blocks. Errors (InvalidArgument) only for an
// IV that is not 16 bytes ("AES IV must be 16 bytes") or a key of another
// size ("AES key must be 16 or 32 bytes").
Result<Bytes> aes_cbc_decrypt(ByteView key, ByteView iv, ByteView data);

// Encrypts whole blocks with AES-128; no padding is added. Refuses a key that
// is not 16 bytes ("AES-128 key must be 16 bytes"), an IV that is not 16
// bytes, and data that is not a whole number of blocks.
Result<Bytes> aes_cbc_encrypt(ByteView key, ByteView iv, ByteView data);

// `data` without its PKCS #7 padding when the padding is well formed (last
// byte p in 1..16, at least p bytes, the last p bytes all equal to p);
// otherwise `data` whole. Never fails; returns a prefix of `data`.
ByteView unpad_aes(ByteView data);

}  // namespace vostrel
