// XRef: one cross-reference section (table, stream or the recovery scan's)
// with its trailer dictionary. Free entries are not recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "document/xref_entry.h"
#include "model/pdf_object.h"

namespace vostrel {

class XRef {
 public:
  XRef() = default;
  static XRef new_section() { return XRef(); }

  std::optional<XRefEntry> get_pos(uint32_t objid) const;
  // This section's object numbers, ascending.
  std::vector<uint32_t> get_objids() const;

  std::unordered_map<uint32_t, XRefEntry> offsets;
  PDFDict trailer;
  bool is_fallback = false;
};

}  // namespace vostrel
