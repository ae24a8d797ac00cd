/*
 * Stores a code-to-CID mapping and decodes byte strings with it. Explicit codes go to one of three
 * tables chosen by code length, and ranges go to a list kept in insertion order. decode_into
 * drives a CMapDecoder, whose next() offers lookup_code ever shorter slices at the current
 * position until one maps. Lookups only read the tables, so a CMap must be filled before it is
 * decoded.
 */
#include "font/cmap.h"

#include <algorithm>

namespace vostrel {

void CMap::add_code2cid(ByteView code, uint32_t cid) {
  if (code.size() == 1) {
    code1_to_cid_[code[0]] = cid;
    // The presence bit tells a code mapped to CID 0 from an unmapped one, since the table starts
    // out all zero.
    code1_present_.set(code[0]);
  } else if (code.size() == 2) {
    code2_to_cid_[static_cast<uint16_t>((code[0] << 8) | code[1])] = cid;
  } else {
    code_to_cid_[Bytes(code.begin(), code.end())] = cid;
  }
}

void CMap::add_cid_range(ByteView start, ByteView end, uint32_t cid_start) {
  ranges_.push_back(CidRange{Bytes(start.begin(), start.end()), Bytes(end.begin(), end.end()), cid_start});
  // Set bits let lookup_code skip the range scan for lengths that have no range; a longer start is
  // still stored and found by scanning.
  if (start.size() >= 1 && start.size() <= 4) range_lengths_.set(start.size());
}

std::optional<std::string> CMap::name() const {
  auto it = attrs_.find("CMapName");
  if (it == attrs_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::tuple<Bytes, Bytes, uint32_t>> CMap::range_entries() const {
  std::vector<std::tuple<Bytes, Bytes, uint32_t>> out;
  out.reserve(ranges_.size());
  for (const auto& r : ranges_) out.emplace_back(r.start, r.end, r.cid_start);
  return out;
}

std::vector<std::pair<Bytes, uint32_t>> CMap::explicit_mappings() const {
  std::vector<std::pair<Bytes, uint32_t>> out;
  for (size_t b = 0; b < 256; ++b)
    if (code1_present_[b]) out.emplace_back(Bytes{static_cast<uint8_t>(b)}, code1_to_cid_[b]);
  for (const auto& [code, cid] : code2_to_cid_)
    out.emplace_back(Bytes{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)}, cid);
  for (const auto& [code, cid] : code_to_cid_) out.emplace_back(code, cid);
  return out;
}

uint32_t CMap::bytes_to_u32(ByteView bytes) {
  uint32_t v = 0;
  for (uint8_t b : bytes) v = (v << 8) | b;
  return v;
}

std::optional<uint32_t> CMap::lookup_code(ByteView code) const {
  const size_t n = code.size();
  if (n == 1) {
    if (code1_present_[code[0]]) return code1_to_cid_[code[0]];
  } else if (n == 2) {
    if (!code2_to_cid_.empty()) {
      auto it = code2_to_cid_.find(static_cast<uint16_t>((code[0] << 8) | code[1]));
      if (it != code2_to_cid_.end()) return it->second;
    }
  } else if (!code_to_cid_.empty()) {
    auto it = code_to_cid_.find(Bytes(code.begin(), code.end()));
    if (it != code_to_cid_.end()) return it->second;
  }
  // Bit 0 is never set, so an empty code stops here. Lengths above 4 have no bit and always scan.
  if (n <= 4 && !range_lengths_[n]) return std::nullopt;
  for (const auto& r : ranges_) {
    if (r.start.size() != n) continue;
    // Bounds compare as whole strings, not byte by byte: with start 81 40 and end 82 10, the code
    // 81 FF is inside and yields cid_start + 0xBF.
    if (std::lexicographical_compare(code.begin(), code.end(), r.start.begin(), r.start.end()))
      continue;  // below start
    if (std::lexicographical_compare(r.end.begin(), r.end.end(), code.begin(), code.end()))
      continue;  // above end
    return r.cid_start + (bytes_to_u32(code) - bytes_to_u32(r.start));
  }
  return std::nullopt;
}

std::optional<uint32_t> CMapDecoder::next() {
  while (pos_ < data_.size()) {
    const size_t rest = data_.size() - pos_;
    // Longest first, so a two-byte code wins over a one-byte code that is its prefix. Codes longer
    // than 4 bytes are never tried here.
    for (size_t n = std::min<size_t>(4, rest); n >= 1; --n) {
      if (auto cid = cmap_->lookup_code(data_.subspan(pos_, n))) {
        pos_ += n;
        return cid;
      }
    }
    ++pos_;
  }
  return std::nullopt;
}

void CMap::decode_into(ByteView data, std::vector<uint32_t>& out) const {
  CMapDecoder dec(*this, data);
  while (auto cid = dec.next()) out.push_back(*cid);
}

bool CMap::operator==(const CMap& o) const {
  // range_lengths_ is left out because it follows from ranges_; the order of ranges_ does count.
  return attrs_ == o.attrs_ && vertical_ == o.vertical_ && code1_to_cid_ == o.code1_to_cid_ &&
         code1_present_ == o.code1_present_ && code2_to_cid_ == o.code2_to_cid_ &&
         code_to_cid_ == o.code_to_cid_ && ranges_ == o.ranges_;
}

}  // namespace vostrel
