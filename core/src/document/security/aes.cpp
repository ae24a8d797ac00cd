/*
 * Runs AES-CBC through libcrypto functions obtained from CryptoLibrary. Both public cipher calls
 * check their arguments before asking for the library, so a wrong size is reported even where
 * libcrypto cannot be loaded, and then share cbc_pass, which expects whole blocks. Padding is
 * handled apart: unpad_aes is for the caller to apply to decrypted data.
 */
#include "document/security/aes.h"

#include <climits>
#include <memory>
#include <string>

#include "document/security/crypto_library.h"

namespace vostrel {

namespace {

// The library pointer travels with the deleter, as the free function is reached through it.
struct CipherCtxFree {
  const CryptoLibrary* lib;
  void operator()(EVP_CIPHER_CTX* ctx) const { lib->cipher_ctx_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

PdfError no_library() {
  return PdfError::decode_error(std::string("AES needs libcrypto: ") +
                                CryptoLibrary::load_error());
}

// One CBC pass over whole blocks with padding off; `encrypt` picks the direction.
Result<Bytes> cbc_pass(const CryptoLibrary& lib, const EVP_CIPHER* cipher, ByteView key,
                       ByteView iv, ByteView data, bool encrypt) {
  Bytes out(data.size());
  if (data.empty()) return out;
  CipherCtx ctx(lib.cipher_ctx_new(), CipherCtxFree{&lib});
  if (!ctx) return PdfError::decode_error("AES context allocation failed");
  // With padding on, decryption would hold back the last block and the length check below would
  // fail.
  if (lib.cipher_init(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      lib.cipher_ctx_set_padding(ctx.get(), 0) != 1)
    return PdfError::decode_error("AES initialisation failed");
  // EVP takes int lengths: feed large inputs in chunks of whole blocks.
  constexpr size_t kChunk = size_t{1} << 30;
  // The context carries the CBC chain between chunks, so 2.5 GiB goes as 1, 1 and 0.5 GiB with one
  // continuous result.
  size_t done = 0;
  while (done < data.size()) {
    const size_t n = std::min(kChunk, data.size() - done);
    int written = 0;
    if (lib.cipher_update(ctx.get(), out.data() + done, &written, data.data() + done,
                         static_cast<int>(n)) != 1 ||
        static_cast<size_t>(written) != n)
      return PdfError::decode_error("AES update failed");
    done += n;
  }
  return out;
}

}  // namespace

Result<Bytes> aes_cbc_decrypt(ByteView key, ByteView iv, ByteView data) {
  if (iv.size() != kAesBlockSize) return PdfError::invalid_argument("AES IV must be 16 bytes");
  if (key.size() != 16 && key.size() != 32)
    return PdfError::invalid_argument("AES key must be 16 or 32 bytes");
  const CryptoLibrary* lib = CryptoLibrary::get();
  if (lib == nullptr) return no_library();
  const EVP_CIPHER* cipher = key.size() == 16 ? lib->aes_128_cbc() : lib->aes_256_cbc();
  // A damaged file may cut the last block short; decrypt what is whole.
  const size_t whole = data.size() - data.size() % kAesBlockSize;
  return cbc_pass(*lib, cipher, key, iv, data.first(whole), false);
}

Result<Bytes> aes_cbc_encrypt(ByteView key, ByteView iv, ByteView data) {
  if (key.size() != 16) return PdfError::invalid_argument("AES-128 key must be 16 bytes");
  if (iv.size() != kAesBlockSize) return PdfError::invalid_argument("AES IV must be 16 bytes");
  // Refused rather than trimmed as in decryption: dropping input here would lose data.
  if (data.size() % kAesBlockSize != 0)
    return PdfError::invalid_argument("AES data must be a whole number of blocks");
  const CryptoLibrary* lib = CryptoLibrary::get();
  if (lib == nullptr) return no_library();
  return cbc_pass(*lib, lib->aes_128_cbc(), key, iv, data, true);
}

ByteView unpad_aes(ByteView data) {
  if (data.empty()) return data;
  const size_t p = data.back();
  // p equal to 16 is valid: a whole block of padding, which may leave nothing.
  if (p == 0 || p > kAesBlockSize || p > data.size()) return data;
  // A 16-byte block ending in 04 04 04 04 keeps 12 bytes; one differing byte among those four
  // keeps all 16.
  for (size_t k = data.size() - p; k < data.size(); ++k)
    if (data[k] != p) return data;
  return data.first(data.size() - p);
}

}  // namespace vostrel
