// libcrypto, opened on first use: only encrypted files need it, and linking
// it would make every process that loads us pay for loading it.
#pragma once

#include <openssl/evp.h>

namespace vostrel {

struct CryptoLibrary {
  decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new = nullptr;
  decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free = nullptr;
  decltype(&EVP_CIPHER_CTX_set_padding) cipher_ctx_set_padding = nullptr;
  decltype(&EVP_CipherInit_ex) cipher_init = nullptr;
  decltype(&EVP_CipherUpdate) cipher_update = nullptr;
  decltype(&EVP_aes_128_cbc) aes_128_cbc = nullptr;
  decltype(&EVP_aes_256_cbc) aes_256_cbc = nullptr;
  decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&EVP_DigestUpdate) digest_update = nullptr;
  decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
  decltype(&EVP_MD_get_size) md_get_size = nullptr;
  decltype(&EVP_md5) md5 = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_sha384) sha384 = nullptr;
  decltype(&EVP_sha512) sha512 = nullptr;

  // The library, opened once for the process; null when it cannot be opened
  // or lacks a function (the message says why).
  static const CryptoLibrary* get();
  static const char* load_error();
};

}  // namespace vostrel
