#include "document/security/crypto_library.h"

#include <openssl/opensslv.h>

#include <string>

#include "utils/dynamic_library.h"

namespace vostrel {

namespace {

#define VOSTREL_STR2(x) #x
#define VOSTREL_STR(x) VOSTREL_STR2(x)
// The major version is the library's ABI: the headers we were built with
// name the one library whose functions they declare.
constexpr const char* kLibraryName = "libcrypto.so." VOSTREL_STR(OPENSSL_VERSION_MAJOR);

struct Loaded {
  CryptoLibrary lib;
  bool ok = false;
  std::string error;
};

Loaded load() {
  Loaded out;
  DynamicLibrary d(kLibraryName);
  CryptoLibrary& l = out.lib;
  d.bind("EVP_CIPHER_CTX_new", l.cipher_ctx_new);
  d.bind("EVP_CIPHER_CTX_free", l.cipher_ctx_free);
  d.bind("EVP_CIPHER_CTX_set_padding", l.cipher_ctx_set_padding);
  d.bind("EVP_CipherInit_ex", l.cipher_init);
  d.bind("EVP_CipherUpdate", l.cipher_update);
  d.bind("EVP_aes_128_cbc", l.aes_128_cbc);
  d.bind("EVP_aes_256_cbc", l.aes_256_cbc);
  d.bind("EVP_MD_CTX_new", l.md_ctx_new);
  d.bind("EVP_MD_CTX_free", l.md_ctx_free);
  d.bind("EVP_DigestInit_ex", l.digest_init);
  d.bind("EVP_DigestUpdate", l.digest_update);
  d.bind("EVP_DigestFinal_ex", l.digest_final);
  d.bind("EVP_MD_get_size", l.md_get_size);
  d.bind("EVP_md5", l.md5);
  d.bind("EVP_sha256", l.sha256);
  d.bind("EVP_sha384", l.sha384);
  d.bind("EVP_sha512", l.sha512);
  out.ok = d.ok();
  out.error = d.error();
  return out;
}

const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

}  // namespace

const CryptoLibrary* CryptoLibrary::get() {
  const Loaded& l = loaded();
  return l.ok ? &l.lib : nullptr;
}

const char* CryptoLibrary::load_error() { return loaded().error.c_str(); }

}  // namespace vostrel
