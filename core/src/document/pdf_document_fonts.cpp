// The document's cache of font byte encodings, one per encoding object.
#include "document/pdf_document.h"
#include "font/encoding_db.h"

namespace vostrel {

SharedByteCodeMap PDFDocument::get_or_build_font_encoding(uint32_t objid, const PDFObject& encoding) const {
  {
    std::lock_guard<std::mutex> lock(font_encoding_mutex_);
    auto it = font_encoding_cache_.find(objid);
    if (it != font_encoding_cache_.end()) return it->second;
  }
  // Built without the lock: two threads may both build; the later insertion wins.
  auto map = EncodingDB::from_encoding_object(encoding);
  if (!map) return nullptr;
  auto shared = std::make_shared<const ByteCodeMap>(std::move(*map));
  std::lock_guard<std::mutex> lock(font_encoding_mutex_);
  font_encoding_cache_[objid] = shared;
  return shared;
}

}  // namespace vostrel
