// PageCache: built pages by page index, least recently used first out. The
// document holds it behind a mutex, with capacity 64.
#pragma once

#include <cstddef>
#include <memory>

#include "document/lru_cache.h"

namespace vostrel {

class PDFPage;

class PageCache {
 public:
  explicit PageCache(size_t capacity) : lru_(capacity) {}

  std::shared_ptr<const PDFPage> get(size_t index) { return lru_.get(index).value_or(nullptr); }
  void insert(size_t index, std::shared_ptr<const PDFPage> page) { lru_.insert(index, std::move(page)); }
  size_t size() const { return lru_.size(); }
  size_t capacity() const { return lru_.capacity(); }
  bool contains(size_t index) const { return lru_.contains(index); }

 private:
  LruCache<size_t, std::shared_ptr<const PDFPage>> lru_;
};

}  // namespace vostrel
