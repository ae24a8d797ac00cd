#include "document/security/pdf_security_handler.h"

namespace vostrel {

// Placeholder until the standard security handler lands.
Result<std::unique_ptr<PDFSecurityHandler>> create_security_handler(
    const PDFDict&, const std::vector<Bytes>&, std::string_view) {
  return PdfError::encryption_error("encryption is not supported yet");
}

}  // namespace vostrel
