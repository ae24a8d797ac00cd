// CMap: a table-driven code-to-CID decoder with explicit codes and ranges,
// decoded longest code first.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/cid_range.h"
#include "font/cmap_base.h"

namespace vostrel {

class CMap;

// The lazy sequence of CIDs of one input; must not outlive the CMap or the bytes.
class CMapDecoder {
 public:
  CMapDecoder(const CMap& cmap, ByteView data) : cmap_(&cmap), data_(data) {}
  // The next CID, or nothing at the end. Bytes no code covers are skipped.
  std::optional<uint32_t> next();
  size_t pos() const { return pos_; }

 private:
  const CMap* cmap_;
  ByteView data_;
  size_t pos_ = 0;
};

class CMap : public CMapBase {
 public:
  CMap() = default;

  void set_vertical(bool flag) { vertical_ = flag; }
  bool is_vertical() const override { return vertical_; }

  // A later call for the same code wins.
  void add_code2cid(ByteView code, uint32_t cid);
  // Stored as given; nothing is validated.
  void add_cid_range(ByteView start, ByteView end, uint32_t cid_start);

  // The "CMapName" attribute.
  std::optional<std::string> name() const;
  std::unordered_map<std::string, std::string>& attrs() { return attrs_; }
  const std::unordered_map<std::string, std::string>& attrs() const { return attrs_; }

  std::vector<std::tuple<Bytes, Bytes, uint32_t>> range_entries() const;
  // One-byte codes, then two-byte codes, then the others; unordered within each.
  std::vector<std::pair<Bytes, uint32_t>> explicit_mappings() const;
  const std::vector<CidRange>& ranges() const { return ranges_; }

  // The CID of one candidate code: explicit entries first, then the ranges in
  // the order added.
  std::optional<uint32_t> lookup_code(ByteView code) const;

  CMapDecoder decode(ByteView data) const { return CMapDecoder(*this, data); }
  void decode_into(ByteView data, std::vector<uint32_t>& out) const override;

  // Folds the bytes big-endian into 32 bits (wrapping).
  static uint32_t bytes_to_u32(ByteView bytes);

  bool operator==(const CMap& o) const;

 private:
  std::unordered_map<std::string, std::string> attrs_;
  bool vertical_ = false;
  // One-byte codes sit in a flat table: this is the hot path of simple CMaps.
  std::array<uint32_t, 256> code1_to_cid_{};
  std::bitset<256> code1_present_;
  std::unordered_map<uint16_t, uint32_t> code2_to_cid_;
  std::map<Bytes, uint32_t> code_to_cid_;
  std::vector<CidRange> ranges_;
  // Which code lengths (1..4) any range can match, to skip empty scans.
  std::bitset<5> range_lengths_;
};

}  // namespace vostrel
