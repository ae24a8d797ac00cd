// The document's decryptor. A handler never changes once built, so one
// instance serves every page thread without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "model/pdf_object.h"

namespace vostrel {

class PDFSecurityHandler {
 public:
  virtual ~PDFSecurityHandler() = default;

  // Decrypts the string (attrs null) or the raw stream data (attrs: the
  // stream's dictionary) held by indirect object (objid, genno). Never fails.
  virtual Bytes decrypt(uint32_t objid, uint16_t genno, ByteView data,
                        const PDFDict* attrs) const = 0;

  Bytes decrypt_string(uint32_t objid, uint16_t genno, ByteView data) const {
    return decrypt(objid, genno, data, nullptr);
  }
  Bytes decrypt_stream(uint32_t objid, uint16_t genno, ByteView data,
                       const PDFDict& attrs) const {
    return decrypt(objid, genno, data, &attrs);
  }
};

// Chooses and builds the handler for an /Encrypt dictionary (already resolved
// to a direct dictionary), the trailer's /ID strings and the password. A null
// handler means the document needs no decryption.
Result<std::unique_ptr<PDFSecurityHandler>> create_security_handler(
    const PDFDict& encrypt, const std::vector<Bytes>& doc_id, std::string_view password);

}  // namespace vostrel
