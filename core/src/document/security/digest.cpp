#include "document/security/digest.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "document/security/crypto_library.h"

namespace vostrel {

namespace {

struct MdCtxFree {
  const CryptoLibrary* lib;
  void operator()(EVP_MD_CTX* ctx) const { lib->md_ctx_free(ctx); }
};

const EVP_MD* md_of(const CryptoLibrary& lib, DigestKind kind) {
  switch (kind) {
    case DigestKind::Md5: return lib.md5();
    case DigestKind::Sha256: return lib.sha256();
    case DigestKind::Sha384: return lib.sha384();
    case DigestKind::Sha512: return lib.sha512();
  }
  return nullptr;
}

}  // namespace

Bytes digest(DigestKind kind, std::initializer_list<ByteView> pieces) {
  const CryptoLibrary* lib = CryptoLibrary::get();
  if (lib == nullptr) {
    throw std::runtime_error(std::string("digests need libcrypto: ") + CryptoLibrary::load_error());
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(lib->md_ctx_new(), MdCtxFree{lib});
  const EVP_MD* md = md_of(*lib, kind);
  if (!ctx || !md || lib->digest_init(ctx.get(), md, nullptr) != 1)
    throw std::runtime_error("digest initialisation failed");
  for (ByteView piece : pieces)
    if (!piece.empty() && lib->digest_update(ctx.get(), piece.data(), piece.size()) != 1)
      throw std::runtime_error("digest update failed");
  Bytes out(static_cast<size_t>(lib->md_get_size(md)));
  unsigned int len = 0;
  if (lib->digest_final(ctx.get(), out.data(), &len) != 1 || len != out.size())
    throw std::runtime_error("digest finalisation failed");
  return out;
}

}  // namespace vostrel
