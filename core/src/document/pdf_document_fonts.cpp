// The document's caches of font data: byte encodings, one per encoding
// object, and ToUnicode maps, one per stream.
#include "document/pdf_document.h"
#include "font/encoding_db.h"
#include "font/pdf_cid_font.h"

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

SharedUnicodeMap PDFDocument::get_or_build_tounicode(const PDFObjRef& ref, const ToUnicodeLoader& load) const {
  const uint64_t key = (uint64_t{ref.objid} << 32) | ref.genno;
  {
    std::lock_guard<std::mutex> lock(tounicode_mutex_);
    auto it = tounicode_cache_.find(key);
    if (it != tounicode_cache_.end()) return it->second;
  }
  std::optional<Bytes> data = load ? load() : std::nullopt;
  SharedUnicodeMap map = data ? PDFCIDFont::parse_tounicode(*data) : nullptr;
  size_t weight = 1;
  if (map)
    if (const UnicodeMap* m = std::get_if<UnicodeMap>(map.get())) weight += m->cid2unichr().size() + m->ranges().size();
  std::lock_guard<std::mutex> lock(tounicode_mutex_);
  auto it = tounicode_cache_.find(key);
  if (it != tounicode_cache_.end()) return it->second;  // another thread was first
  if (tounicode_cached_entries_ + weight <= kMaxCachedToUnicodeEntries) {
    tounicode_cached_entries_ += weight;
    tounicode_cache_.emplace(key, map);
  }
  return map;
}

}  // namespace vostrel
