#include "document/security/crypto_library.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <string>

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

template <class F>
bool bind(void* handle, const char* name, F& slot, std::string& error) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (slot == nullptr && error.empty()) {
    error = std::string(kLibraryName) + " has no " + name;
  }
  return slot != nullptr;
}

Loaded load() {
  Loaded out;
  // Never closed: the functions stay valid for the life of the process.
  void* h = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* why = dlerror();
    out.error = std::string("cannot open ") + kLibraryName + (why ? std::string(": ") + why : "");
    return out;
  }
  CryptoLibrary& l = out.lib;
  std::string& e = out.error;
  bool ok = bind(h, "EVP_CIPHER_CTX_new", l.cipher_ctx_new, e);
  ok &= bind(h, "EVP_CIPHER_CTX_free", l.cipher_ctx_free, e);
  ok &= bind(h, "EVP_CIPHER_CTX_set_padding", l.cipher_ctx_set_padding, e);
  ok &= bind(h, "EVP_CipherInit_ex", l.cipher_init, e);
  ok &= bind(h, "EVP_CipherUpdate", l.cipher_update, e);
  ok &= bind(h, "EVP_aes_128_cbc", l.aes_128_cbc, e);
  ok &= bind(h, "EVP_aes_256_cbc", l.aes_256_cbc, e);
  ok &= bind(h, "EVP_MD_CTX_new", l.md_ctx_new, e);
  ok &= bind(h, "EVP_MD_CTX_free", l.md_ctx_free, e);
  ok &= bind(h, "EVP_DigestInit_ex", l.digest_init, e);
  ok &= bind(h, "EVP_DigestUpdate", l.digest_update, e);
  ok &= bind(h, "EVP_DigestFinal_ex", l.digest_final, e);
  ok &= bind(h, "EVP_MD_get_size", l.md_get_size, e);
  ok &= bind(h, "EVP_md5", l.md5, e);
  ok &= bind(h, "EVP_sha256", l.sha256, e);
  ok &= bind(h, "EVP_sha384", l.sha384, e);
  ok &= bind(h, "EVP_sha512", l.sha512, e);
  out.ok = ok;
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
