/*
 * Looks up where an object lives in one cross-reference section, and lists its object numbers
 * sorted, since the hash map has no order.
 */
#include "document/xref.h"

#include <algorithm>

namespace vostrel {

std::optional<XRefEntry> XRef::get_pos(uint32_t objid) const {
  auto it = offsets.find(objid);
  if (it == offsets.end()) return std::nullopt;
  return it->second;
}

std::vector<uint32_t> XRef::get_objids() const {
  std::vector<uint32_t> ids;
  ids.reserve(offsets.size());
  for (const auto& [id, entry] : offsets) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace vostrel
