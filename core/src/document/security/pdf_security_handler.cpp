#include "document/security/pdf_security_handler.h"

#include <string>

#include "document/security/encrypt_dict.h"
#include "document/security/pdf_standard_security_handler_v2.h"
#include "document/security/pdf_standard_security_handler_v4.h"
#include "document/security/pdf_standard_security_handler_v5.h"

namespace vostrel {

namespace {

template <class Handler>
Result<std::unique_ptr<PDFSecurityHandler>> build(const PDFDict& encrypt,
                                                  const std::vector<Bytes>& doc_id,
                                                  std::string_view password) {
  auto handler = Handler::create(encrypt, doc_id, password);
  if (!handler.ok()) return std::move(handler).error();
  return std::unique_ptr<PDFSecurityHandler>(std::move(handler).value());
}

}  // namespace

Result<std::unique_ptr<PDFSecurityHandler>> create_security_handler(
    const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password) {
  if (encrypt.empty()) return std::unique_ptr<PDFSecurityHandler>();
  // Only the standard handler exists: /V and /R choose it, /Filter is not read.
  const int64_t v = encrypt_dict::get_int_default(encrypt, "V", 0);
  const int64_t r = VOSTREL_TRY(encrypt_dict::get_int(encrypt, "R"));
  if ((v == 1 && r == 2) || (v == 2 && r == 3))
    return build<PDFStandardSecurityHandlerV2>(encrypt, doc_id, password);
  if (v == 4 && r == 4) return build<PDFStandardSecurityHandlerV4>(encrypt, doc_id, password);
  if (v == 5 && (r == 5 || r == 6))
    return build<PDFStandardSecurityHandlerV5>(encrypt, doc_id, password);
  return PdfError::encryption_error("Unsupported encryption: V=" + std::to_string(v) +
                                    ", R=" + std::to_string(r));
}

}  // namespace vostrel
