// UnicodeMap: CID to text, from explicit entries and unexpanded ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/bf_range.h"

namespace vostrel {

class UnicodeMap {
 public:
  UnicodeMap() = default;

  void set_vertical(bool flag) { vertical_ = flag; }
  bool is_vertical() const { return vertical_; }
  bool is_empty() const { return cid2unichr_.empty() && ranges_.empty(); }

  // Replaces an earlier entry, except that U+00A0 never replaces " ".
  void add_cid2unichr(uint32_t cid, std::string text);
  // UTF-16BE text; always replaces.
  void add_cid2unichr_bytes(uint32_t cid, ByteView utf16be);
  void add_bf_range(uint32_t cid_start, uint32_t cid_end, ByteView utf16be);

  // Explicit entries win; then the first range holding the CID.
  std::optional<std::string> get_unichr(uint32_t cid) const;

  // Sorts the ranges for binary search when no two of them overlap (the usual
  // case; many generators write one range per glyph). Without it, or after a
  // later add_bf_range, lookups scan the ranges in order; the answers are the
  // same either way.
  void build_range_index();

  std::unordered_map<std::string, std::string>& attrs() { return attrs_; }
  const std::unordered_map<std::string, std::string>& attrs() const { return attrs_; }
  const std::unordered_map<uint32_t, std::string>& cid2unichr() const { return cid2unichr_; }
  const std::vector<BfRange>& ranges() const { return ranges_; }

  bool operator==(const UnicodeMap& o) const {
    return attrs_ == o.attrs_ && vertical_ == o.vertical_ && cid2unichr_ == o.cid2unichr_ && ranges_ == o.ranges_;
  }

 private:
  std::unordered_map<std::string, std::string> attrs_;
  bool vertical_ = false;
  std::unordered_map<uint32_t, std::string> cid2unichr_;
  std::vector<BfRange> ranges_;
  // Indexes into ranges_, sorted by cid_start; empty when not built or invalid.
  std::vector<uint32_t> range_index_;

  std::optional<std::string> text_in_range(const BfRange& r, uint32_t cid) const;
};

// The built-in partial JIS X 0208 map (hiragana, katakana, seven kanji), keyed
// by JIS codes; used for fonts of the Adobe-Japan1 collection.
UnicodeMap create_jis_unicode_map();

}  // namespace vostrel
