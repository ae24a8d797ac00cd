#include "font/unicode_map.h"

#include <algorithm>

#include "font/unicode_text.h"

namespace vostrel {

void UnicodeMap::add_cid2unichr(uint32_t cid, std::string text) {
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
}

std::optional<std::string> UnicodeMap::get_unichr(uint32_t cid) const {
  if (!cid2unichr_.empty()) {
    auto it = cid2unichr_.find(cid);
    if (it != cid2unichr_.end()) return it->second;
  }
  for (const auto& r : ranges_) {
    if (cid < r.cid_start || cid > r.cid_end) continue;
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
    tail += cid - r.cid_start;  // wraps; a carry out of the n bytes is lost
    for (size_t k = 0; k < n; ++k) out[len - 1 - k] = static_cast<uint8_t>(tail >> (8 * k));
    return decode_utf16be_string(ByteView(out, len));
  }
  return std::nullopt;
}

UnicodeMap create_jis_unicode_map() {
  UnicodeMap map;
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
