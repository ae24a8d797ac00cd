// ObjectCache: resolved objects by object number, least recently used first
// out. The document holds it behind a mutex.
#pragma once

#include <cstdint>

#include "document/lru_cache.h"
#include "model/pdf_object.h"

namespace vostrel {

class ObjectCache {
 public:
  explicit ObjectCache(size_t capacity) : lru_(capacity) {}

  std::optional<PDFObjectPtr> get(uint32_t objid) { return lru_.get(objid); }
  void insert(uint32_t objid, PDFObjectPtr object) { lru_.insert(objid, std::move(object)); }
  size_t size() const { return lru_.size(); }
  size_t capacity() const { return lru_.capacity(); }
  bool contains(uint32_t objid) const { return lru_.contains(objid); }

 private:
  LruCache<uint32_t, PDFObjectPtr> lru_;
};

}  // namespace vostrel
