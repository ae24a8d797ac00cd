// CMapDB: predicates over the names of predefined CMaps (exact, case-sensitive).
#pragma once

#include <string_view>

namespace vostrel {

class CMapDB {
 public:
  // True when the name ends in "V".
  static bool is_vertical(std::string_view name);
  // Identity-H/V and DLIdent-H/V.
  static bool is_identity_cmap(std::string_view name);
  // OneByteIdentityH/V.
  static bool is_identity_cmap_byte(std::string_view name);
  // The 26 CJK two-byte CMaps that decode like two-byte identity.
  static bool is_cjk_2byte_cmap(std::string_view name);
};

}  // namespace vostrel
