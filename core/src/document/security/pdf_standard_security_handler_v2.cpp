#include "document/security/pdf_standard_security_handler_v2.h"

#include <string>

#include "document/security/encrypt_dict.h"

namespace vostrel {

namespace {

constexpr int64_t kDefaultKeyBits = 40;
constexpr int64_t kMaxKeyBits = 128;
constexpr size_t kRevision2KeyBytes = 5;

}  // namespace

Result<std::unique_ptr<PDFStandardSecurityHandlerV2>> PDFStandardSecurityHandlerV2::create(
    const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password) {
  using namespace encrypt_dict;
  const int64_t r = VOSTREL_TRY(get_int(encrypt, "R"));
  int64_t length = get_int_default(encrypt, "Length", kDefaultKeyBits);
  Bytes o = VOSTREL_TRY(get_bytes(encrypt, "O"));
  Bytes u = VOSTREL_TRY(get_bytes(encrypt, "U"));
  const uint32_t p = VOSTREL_TRY(get_uint32(encrypt, "P"));
  if (r != 2 && r != 3)
    return PdfError::encryption_error("Unsupported revision: R=" + std::to_string(r));
  length = std::min(length, kMaxKeyBits);
  const size_t n = r == 2 ? kRevision2KeyBytes : static_cast<size_t>(std::max<int64_t>(length, 0) / 8);
  // A key of zero bytes cannot drive RC4: refuse instead of guessing.
  if (n == 0)
    return PdfError::encryption_error("Unsupported key length: " + std::to_string(length) + " bits");
  Bytes docid = doc_id.empty() ? Bytes() : doc_id.front();

  std::unique_ptr<PDFStandardSecurityHandlerV2> handler(new PDFStandardSecurityHandlerV2(
      r, length,
      StandardKeyDerivation(r, n, std::move(o), std::move(u), p, std::move(docid), true)));
  auto key = handler->derivation.authenticate(password);
  if (!key) return PdfError::encryption_error("Incorrect password");
  handler->key = std::move(*key);
  return handler;
}

Bytes PDFStandardSecurityHandlerV2::decrypt_rc4(uint32_t objid, uint16_t genno,
                                                ByteView data) const {
  return decrypt_rc4_object(key.view(), objid, genno, data);
}

Bytes PDFStandardSecurityHandlerV2::decrypt(uint32_t objid, uint16_t genno, ByteView data,
                                            const PDFDict*) const {
  return decrypt_rc4(objid, genno, data);
}

}  // namespace vostrel
