/*
 * Turns the character-to-glyph tables of a TrueType font into a glyph-to-text map. The free
 * function at the end builds a font from raw bytes, which records the table directory, then asks
 * it for the map. That step locates the cmap table, lets each usable subtable add to one ordered
 * code table, and finally inverts it. All parsing shares one cursor, so each parser relies on its
 * caller having left it at the right byte. A shared entry budget is charged before entries are
 * expanded.
 */
#include "font/truetype_font.h"

#include <vector>

#include "font/unicode_text.h"

namespace vostrel {

bool TrueTypeReader::read_bytes(size_t n, const uint8_t*& out) {
  // The cursor may lie past the end after a seek, so that is tested first; otherwise the unsigned
  // subtraction would wrap and let the read through. A failed read moves nothing and leaves the
  // output pointer unset.
  if (pos_ > data_.size() || data_.size() - pos_ < n) return false;
  out = data_.data() + pos_;
  pos_ += n;
  return true;
}

bool TrueTypeReader::skip(size_t n) {
  const uint8_t* p;
  return read_bytes(n, p);
}

bool TrueTypeReader::read_u16(uint16_t& out) {
  const uint8_t* p;
  if (!read_bytes(2, p)) return false;
  out = static_cast<uint16_t>((p[0] << 8) | p[1]);
  return true;
}

bool TrueTypeReader::read_u32(uint32_t& out) {
  const uint8_t* p;
  if (!read_bytes(4, p)) return false;
  out = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return true;
}

bool TrueTypeReader::u16_at(size_t pos, uint16_t& out) const {
  if (pos > data_.size() || data_.size() - pos < 2) return false;
  out = static_cast<uint16_t>((data_[pos] << 8) | data_[pos + 1]);
  return true;
}

TrueTypeResult<TrueTypeFont> TrueTypeFont::create(TrueTypeReader reader) {
  if (reader.size() < 12) return TrueTypeFontError::io_error();
  TrueTypeFont font(reader);
  uint16_t num_tables = 0;
  font.reader_.seek(4);
  font.reader_.read_u16(num_tables);
  font.reader_.seek(12);
  for (uint16_t i = 0; i < num_tables; ++i) {
    const uint8_t* rec;
    if (!font.reader_.read_bytes(16, rec)) break;  // a short directory keeps what was read
    Tag tag{rec[0], rec[1], rec[2], rec[3]};
    const uint32_t offset = (uint32_t{rec[8]} << 24) | (uint32_t{rec[9]} << 16) | (uint32_t{rec[10]} << 8) | rec[11];
    const uint32_t length = (uint32_t{rec[12]} << 24) | (uint32_t{rec[13]} << 16) | (uint32_t{rec[14]} << 8) | rec[15];
    // Offsets count from the start of the font data and are not checked here; a bad one makes a
    // later read fail. A tag listed twice keeps its last record.
    font.tables_[tag] = {offset, length};
  }
  return font;
}

bool TrueTypeFont::take_budget(size_t n) {
  if (n > budget_) return false;
  budget_ -= n;
  return true;
}

std::optional<TrueTypeFontError> TrueTypeFont::parse_format_2(CodeTable& table) {
  std::array<uint16_t, 256> keys{};
  for (auto& k : keys)
    if (!reader_.read_u16(k)) return TrueTypeFontError::io_error();
  std::vector<uint8_t> high_byte(8192, 0);
  uint16_t max_key = 0;
  for (size_t i = 0; i < 256; ++i) {
    // A key is eight times a subheader index, so dividing by 8 finds the subheader that a lead
    // byte selects. If keys[0x81] is 16, high_byte[2] becomes 0x81. Key 0 is left out, so
    // subheader 0 keeps high byte 0 and yields single-byte codes.
    if (keys[i] != 0) high_byte[keys[i] / 8] = static_cast<uint8_t>(i);
    if (keys[i] > max_key) max_key = keys[i];
  }
  // The number of subheaders is not stored, so the greatest key gives it: 16 / 8 + 1 = 3.
  const size_t count = max_key / 8 + 1;
  struct SubHeader {
    uint16_t first_code, entry_count;
    int16_t id_delta;
    size_t array_start;
  };
  std::vector<SubHeader> subs;
  subs.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    uint16_t first, n, delta, range_offset;
    if (!reader_.read_u16(first) || !reader_.read_u16(n) || !reader_.read_u16(delta))
      return TrueTypeFontError::io_error();
    // The range offset counts from its own field, so the position must be taken before that field
    // is read.
    const size_t range_pos = reader_.pos();
    if (!reader_.read_u16(range_offset)) return TrueTypeFontError::io_error();
    subs.push_back({first, n, static_cast<int16_t>(delta), range_pos + range_offset});
  }
  for (size_t k = 0; k < subs.size(); ++k) {
    const SubHeader& s = subs[k];
    if (s.entry_count == 0) continue;
    if (!take_budget(s.entry_count))
      return TrueTypeFontError::invalid_format("cmap subtables hold too many entries");
    // With high byte 0x81 and first code 0x40, the entries start at code 0x8140.
    const uint32_t first_full = s.first_code + 256u * high_byte[k];
    for (uint32_t c = 0; c < s.entry_count; ++c) {
      uint16_t v;
      if (!reader_.u16_at(s.array_start + 2 * c, v)) return TrueTypeFontError::io_error();
      // A stored 0 means no glyph and must not be shifted by the delta. Other sums wrap to 16
      // bits.
      table[first_full + c] = v == 0 ? 0 : static_cast<uint16_t>(v + s.id_delta);
    }
  }
  return std::nullopt;
}

std::optional<TrueTypeFontError> TrueTypeFont::parse_format_4(CodeTable& table) {
  uint16_t seg_x2, search[3];
  if (!reader_.read_u16(seg_x2) || !reader_.read_u16(search[0]) || !reader_.read_u16(search[1]) ||
      !reader_.read_u16(search[2]))
    return TrueTypeFontError::io_error();
  // The field holds twice the segment count; clearing the low bit rounds an odd value down to
  // whole entries.
  const size_t len = seg_x2 & ~1u;
  const size_t segs = len / 2;
  auto read_array = [&](std::vector<uint16_t>& out) {
    out.resize(segs);
    for (auto& v : out)
      if (!reader_.read_u16(v)) return false;
    return true;
  };
  std::vector<uint16_t> end_codes, start_codes, deltas, range_offsets;
  // The order follows the file layout, and the two skipped bytes are the padding between the end
  // and start codes.
  if (!read_array(end_codes) || !reader_.skip(2) || !read_array(start_codes) || !read_array(deltas))
    return TrueTypeFontError::io_error();
  // Remembers where the range offset array begins, since each nonzero offset is relative to its
  // own entry there.
  const size_t p = reader_.pos();
  if (!read_array(range_offsets)) return TrueTypeFontError::io_error();
  for (size_t j = 0; j < segs; ++j) {
    const uint32_t start = start_codes[j], end = end_codes[j];
    if (start > end) continue;
    if (!take_budget(end - start + 1))
      return TrueTypeFontError::invalid_format("cmap subtables hold too many entries");
    const uint16_t delta = deltas[j];
    const size_t r = range_offsets[j];
    // The counter is 32 bits wide so that a segment ending at 0xFFFF terminates; a 16-bit one
    // would wrap to 0 and loop forever.
    for (uint32_t c = start; c <= end; ++c) {
      if (r == 0) {
        // The sum is taken modulo 65536, which lets a delta act as negative: code 0x41 with delta
        // 0xFFF7 gives glyph 0x38.
        table[c] = static_cast<uint16_t>(c + delta);
        continue;
      }
      uint16_t v;
      // For segment 1 with offset 4 and the third code of the segment, the glyph is read at p + 2
      // + 4 + 4 = p + 10. The cursor stays put.
      if (!reader_.u16_at(p + 2 * j + r + 2 * (c - start), v)) return TrueTypeFontError::io_error();
      table[c] = v == 0 ? 0 : static_cast<uint16_t>(v + delta);
    }
  }
  return std::nullopt;
}

TrueTypeResult<UnicodeMap> TrueTypeFont::create_unicode_map() {
  auto it = tables_.find(Tag{'c', 'm', 'a', 'p'});
  if (it == tables_.end()) return TrueTypeFontError::cmap_not_found();
  const size_t base = it->second.first;
  reader_.seek(base);
  uint16_t version, count;
  if (!reader_.read_u16(version) || !reader_.read_u16(count)) return TrueTypeFontError::io_error();
  struct Record {
    uint16_t platform, encoding;
    uint32_t offset;
  };
  // All records are read before any subtable, because visiting a subtable moves the shared cursor
  // away from the record list.
  std::vector<Record> records(count);
  for (auto& r : records)
    if (!reader_.read_u16(r.platform) || !reader_.read_u16(r.encoding) || !reader_.read_u32(r.offset))
      return TrueTypeFontError::io_error();
  CodeTable table;
  for (const Record& r : records) {
    const bool used = r.platform == 0 || (r.platform == 3 && (r.encoding == 1 || r.encoding == 10));
    if (!used) continue;
    // Subtable offsets count from the start of the cmap table, not of the font.
    reader_.seek(base + r.offset);
    uint16_t format, length, language;
    if (!reader_.read_u16(format) || !reader_.read_u16(length) || !reader_.read_u16(language))
      return TrueTypeFontError::io_error();
    std::optional<TrueTypeFontError> err;
    if (format == 0) {
      const uint8_t* ids;
      if (!reader_.read_bytes(256, ids)) return TrueTypeFontError::io_error();
      if (!take_budget(256)) return TrueTypeFontError::invalid_format("cmap subtables hold too many entries");
      for (uint32_t c = 0; c < 256; ++c) table[c] = ids[c];
    } else if (format == 2) {
      err = parse_format_2(table);
    } else if (format == 4) {
      err = parse_format_4(table);
    }
    if (err) return *err;
  }
  if (table.empty()) return TrueTypeFontError::cmap_not_found();
  UnicodeMap map;
  // Highest code first, so that of several codes reaching one glyph the
  // lowest is added last and wins: the result does not depend on table order.
  for (auto rit = table.rbegin(); rit != table.rend(); ++rit) {
    // Codes in the surrogate range have no UTF-8 form and are passed over.
    if (!font_text::is_scalar_value(rit->first)) continue;
    map.add_cid2unichr(rit->second, font_text::utf8_of(rit->first));
  }
  return map;
}

TrueTypeResult<UnicodeMap> create_unicode_map_from_ttf(ByteView data) {
  auto font = TrueTypeFont::create(TrueTypeReader(data));
  if (auto* err = std::get_if<TrueTypeFontError>(&font)) return *err;
  return std::get<TrueTypeFont>(font).create_unicode_map();
}

}  // namespace vostrel
