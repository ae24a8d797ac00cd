#include "document/security/aes.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace vostrel {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// One CBC pass over whole blocks with padding off; `encrypt` picks the direction.
Result<Bytes> cbc_pass(const EVP_CIPHER* cipher, ByteView key, ByteView iv, ByteView data,
                       bool encrypt) {
  Bytes out(data.size());
  if (data.empty()) return out;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return PdfError::decode_error("AES context allocation failed");
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    return PdfError::decode_error("AES initialisation failed");
  // EVP takes int lengths: feed large inputs in chunks of whole blocks.
  constexpr size_t kChunk = size_t{1} << 30;
  size_t done = 0;
  while (done < data.size()) {
    const size_t n = std::min(kChunk, data.size() - done);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + done, &written, data.data() + done,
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
  const EVP_CIPHER* cipher = nullptr;
  if (key.size() == 16)
    cipher = EVP_aes_128_cbc();
  else if (key.size() == 32)
    cipher = EVP_aes_256_cbc();
  else
    return PdfError::invalid_argument("AES key must be 16 or 32 bytes");
  // A damaged file may cut the last block short; decrypt what is whole.
  const size_t whole = data.size() - data.size() % kAesBlockSize;
  return cbc_pass(cipher, key, iv, data.first(whole), false);
}

Result<Bytes> aes_cbc_encrypt(ByteView key, ByteView iv, ByteView data) {
  if (key.size() != 16) return PdfError::invalid_argument("AES-128 key must be 16 bytes");
  if (iv.size() != kAesBlockSize) return PdfError::invalid_argument("AES IV must be 16 bytes");
  if (data.size() % kAesBlockSize != 0)
    return PdfError::invalid_argument("AES data must be a whole number of blocks");
  return cbc_pass(EVP_aes_128_cbc(), key, iv, data, true);
}

ByteView unpad_aes(ByteView data) {
  if (data.empty()) return data;
  const size_t p = data.back();
  if (p == 0 || p > kAesBlockSize || p > data.size()) return data;
  for (size_t k = data.size() - p; k < data.size(); ++k)
    if (data[k] != p) return data;
  return data.first(data.size() - p);
}

}  // namespace vostrel
