/*
 * Classifies CMap names by plain string comparison, with no state and no CMap loaded. The checks
 * are independent: Identity-V is both vertical and identity, so a caller needs one check for
 * direction and another for the kind of code.
 */
#include "font/cmap_db.h"

#include <algorithm>
#include <array>

namespace vostrel {

namespace {

// The size must equal the number of names: a spare slot would be an empty view and match an empty
// name.
constexpr std::array<std::string_view, 26> kCjkTwoByteCMaps = {
    "H",             "V",             "EUC-H",          "EUC-V",          "B5pc-H",
    "B5pc-V",        "GBK-EUC-H",     "GBK-EUC-V",      "90ms-RKSJ-H",    "90ms-RKSJ-V",
    "90pv-RKSJ-H",   "90pv-RKSJ-V",   "KSCms-UHC-H",    "KSCms-UHC-V",    "UniGB-UCS2-H",
    "UniGB-UCS2-V",  "UniJIS-UCS2-H", "UniJIS-UCS2-V",  "UniGB-UTF16-H",  "UniGB-UTF16-V",
    "UniKS-UTF16-H", "UniKS-UTF16-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniCNS-UTF16-H",
    "UniCNS-UTF16-V",
};

}  // namespace

// The empty test comes first because back() on an empty view is undefined.
bool CMapDB::is_vertical(std::string_view name) { return !name.empty() && name.back() == 'V'; }

bool CMapDB::is_identity_cmap(std::string_view name) {
  return name == "Identity-H" || name == "Identity-V" || name == "DLIdent-H" || name == "DLIdent-V";
}

bool CMapDB::is_identity_cmap_byte(std::string_view name) {
  return name == "OneByteIdentityH" || name == "OneByteIdentityV";
}

bool CMapDB::is_cjk_2byte_cmap(std::string_view name) {
  return std::find(kCjkTwoByteCMaps.begin(), kCjkTwoByteCMaps.end(), name) != kCjkTwoByteCMaps.end();
}

}  // namespace vostrel
