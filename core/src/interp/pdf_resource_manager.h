// PDFResourceManager: the font-id assigner that a page job lends to its
// interpreter. Resource loading itself does not consult it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "model/pdf_object.h"

namespace vostrel {

class PDFResourceManager {
 public:
  explicit PDFResourceManager(bool caching = true) : caching_(caching) {}
  static PDFResourceManager with_caching(bool caching) { return PDFResourceManager(caching); }

  // A font id: the cached one for a known object id when caching is on,
  // otherwise the next id. The dictionary is not looked at.
  uint64_t get_font(std::optional<uint64_t> objid, const PDFDict& spec);
  bool caching_enabled() const { return caching_; }

 private:
  bool caching_;
  std::unordered_map<uint64_t, uint64_t> cached_fonts_;
  uint64_t next_font_id_ = 1;
};

}  // namespace vostrel
