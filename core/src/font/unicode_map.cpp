/*
 * Stores text by CID in two forms, single entries and ranges kept unexpanded, and answers lookups
 * from both. A lookup tries the single entries first, then the ranges, through a sorted index if
 * one is built or by a scan in insertion order. The index holds positions in the range list, so
 * adding a range discards it and it must be built again afterwards. Range text is computed on each
 * lookup.
 */
#include "font/unicode_map.h"

#include <algorithm>

#include "font/unicode_text.h"

namespace vostrel {

void UnicodeMap::add_cid2unichr(uint32_t cid, std::string text) {
  // These two bytes are U+00A0 in UTF-8. A plain space already stored for the CID is kept, so
  // extracted text has the ordinary character.
  if (text == "\xC2\xA0") {
    auto it = cid2unichr_.find(cid);
    if (it != cid2unichr_.end() && it->second == " ") return;
  }
  cid2unichr_.insert_or_assign(cid, std::move(text));
}

void UnicodeMap::add_cid2unichr_bytes(uint32_t cid, ByteView utf16be) {
  cid2unichr_.insert_or_assign(cid, decode_utf16be_string(utf16be));
}

void UnicodeMap::add_bf_range(uint32_t cid_start, uint32_t cid_end, ByteView utf16be) {
  ranges_.push_back(BfRange{cid_start, cid_end, Bytes(utf16be.begin(), utf16be.end())});
  range_index_.clear();
}

void UnicodeMap::build_range_index() {
  range_index_.clear();
  // Short lists stay with the scan, and positions must fit the 32-bit index entries.
  if (ranges_.size() < 8 || ranges_.size() > UINT32_MAX) return;
  std::vector<uint32_t> idx;
  idx.reserve(ranges_.size());
  for (uint32_t i = 0; i < ranges_.size(); ++i)
    if (ranges_[i].cid_start <= ranges_[i].cid_end) idx.push_back(i);  // empty ranges never match
  std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) { return ranges_[a].cid_start < ranges_[b].cid_start; });
  // After sorting by start, comparing neighbours is enough to find any overlap: 10-20 followed by
  // 15-30 is caught because 15 <= 20. Returning here leaves the index empty.
  for (size_t k = 1; k < idx.size(); ++k)
    if (ranges_[idx[k]].cid_start <= ranges_[idx[k - 1]].cid_end) return;  // overlap: keep the ordered scan
  range_index_ = std::move(idx);
}

std::optional<std::string> UnicodeMap::get_unichr(uint32_t cid) const {
  if (!cid2unichr_.empty()) {
    auto it = cid2unichr_.find(cid);
    if (it != cid2unichr_.end()) return it->second;
  }
  if (!range_index_.empty()) {
    // Disjoint ranges: the one with the greatest start not above the CID.
    auto it = std::upper_bound(range_index_.begin(), range_index_.end(), cid,
                               [&](uint32_t c, uint32_t i) { return c < ranges_[i].cid_start; });
    // With ranges 10-19 and 30-39, CID 5 stops here, CID 25 lands on 10-19 and fails the end test,
    // and CID 35 lands on 30-39.
    if (it == range_index_.begin()) return std::nullopt;
    const BfRange& r = ranges_[*(it - 1)];
    if (cid > r.cid_end) return std::nullopt;
    return text_in_range(r, cid);
  }
  for (const auto& r : ranges_)
    if (cid >= r.cid_start && cid <= r.cid_end) return text_in_range(r, cid);
  return std::nullopt;
}

// The range's text counted up by the CID's offset in its last (up to) four bytes.
std::optional<std::string> UnicodeMap::text_in_range(const BfRange& r, uint32_t cid) const {
  const size_t len = r.unicode_bytes.size();
  const size_t n = len < 4 ? len : 4;
  uint8_t buf[64];
  Bytes big;
  uint8_t* out = buf;
  if (len > sizeof buf) {
    big.resize(len);
    out = big.data();
  }
  std::copy(r.unicode_bytes.begin(), r.unicode_bytes.end(), out);
  uint32_t tail = 0;
  for (size_t k = len - n; k < len; ++k) tail = (tail << 8) | out[k];
  // For bytes 00 41 starting at CID 5, CID 7 gives 0x41 + 2 = 0x43, or "C". With empty text
  // nothing is written back and the result is empty.
  tail += cid - r.cid_start;  // wraps; a carry out of the n bytes is lost
  for (size_t k = 0; k < n; ++k) out[len - 1 - k] = static_cast<uint8_t>(tail >> (8 * k));
  return decode_utf16be_string(ByteView(out, len));
}

UnicodeMap create_jis_unicode_map() {
  UnicodeMap map;
  // Row 0x24 maps by a fixed distance: 0x2421 becomes 0x3020 + 0x21 = U+3041.
  for (uint32_t low = 0x21; low <= 0x73; ++low)
    map.add_cid2unichr(0x2400 | low, font_text::utf8_of(0x3020 + low));
  for (uint32_t low = 0x21; low <= 0x76; ++low)
    map.add_cid2unichr(0x2500 | low, font_text::utf8_of(0x3080 + low));
  // add_jis_kanji_mappings: the first cells of row 16.
  static constexpr uint32_t kKanji[] = {0x4E9C, 0x5516, 0x5A03, 0x963F, 0x54C0, 0x611B, 0x6328};
  for (uint32_t i = 0; i < 7; ++i) map.add_cid2unichr(0x3021 + i, font_text::utf8_of(kKanji[i]));
  return map;
}

}  // namespace vostrel
