/*
 * Hands out font ids from a counter, giving a repeated object id its earlier font id while caching
 * is on.
 */
#include "interp/pdf_resource_manager.h"

namespace vostrel {

uint64_t PDFResourceManager::get_font(std::optional<uint64_t> objid, const PDFDict& /*spec*/) {
  if (objid && caching_) {
    auto it = cached_fonts_.find(*objid);
    if (it != cached_fonts_.end()) return it->second;
  }
  uint64_t id = next_font_id_++;
  if (objid && caching_) cached_fonts_.emplace(*objid, id);
  return id;
}

}  // namespace vostrel
