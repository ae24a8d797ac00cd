// TrueTypeFont: reads the cmap table of an embedded TrueType program and
// inverts it into a glyph-id-to-text map. Every read is bounds-checked.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "font/unicode_map.h"

namespace vostrel {

// Valid cmap subtables cover at most 65536 codes each; this bounds the entries
// one call may read over all subtables, so overlapping or repeated subtables
// of a hostile font cannot take unbounded time.
inline constexpr size_t kMaxCmapEntries = size_t{1} << 21;

struct TrueTypeFontError {
  enum class Kind : uint8_t { CMapNotFound, IoError, InvalidFormat };
  Kind kind = Kind::CMapNotFound;
  std::string message;

  static TrueTypeFontError cmap_not_found() { return {Kind::CMapNotFound, "cmap not found"}; }
  static TrueTypeFontError io_error() { return {Kind::IoError, "unexpected end of font data"}; }
  static TrueTypeFontError invalid_format(std::string msg) { return {Kind::InvalidFormat, std::move(msg)}; }
};

template <class T>
using TrueTypeResult = std::variant<T, TrueTypeFontError>;

// A cursor over the font bytes; reads past the end fail.
class TrueTypeReader {
 public:
  explicit TrueTypeReader(ByteView data) : data_(data) {}
  size_t size() const { return data_.size(); }
  size_t pos() const { return pos_; }
  // Positions past the end are allowed; the next read fails.
  void seek(size_t pos) { pos_ = pos; }
  bool read_u16(uint16_t& out);
  bool read_u32(uint32_t& out);
  bool read_bytes(size_t n, const uint8_t*& out);
  bool skip(size_t n);
  // A 16-bit value at an absolute position, without moving the cursor.
  bool u16_at(size_t pos, uint16_t& out) const;

 private:
  ByteView data_;
  size_t pos_ = 0;
};

class TrueTypeFont {
 public:
  using Tag = std::array<uint8_t, 4>;
  // Code to glyph id; ordered so that the inversion is deterministic.
  using CodeTable = std::map<uint32_t, uint32_t>;

  // Reads the table directory; a directory cut short keeps what was read.
  static TrueTypeResult<TrueTypeFont> create(TrueTypeReader reader);

  // Reads the cmap table (platform 0, or 3 with encoding 1 or 10; formats 0, 2
  // and 4) and maps each glyph to the text of the lowest code reaching it.
  TrueTypeResult<UnicodeMap> create_unicode_map();

  // Read one subtable from just after its 6-byte header.
  std::optional<TrueTypeFontError> parse_format_2(CodeTable& table);
  std::optional<TrueTypeFontError> parse_format_4(CodeTable& table);

  const std::map<Tag, std::pair<uint32_t, uint32_t>>& tables() const { return tables_; }

 private:
  explicit TrueTypeFont(TrueTypeReader reader) : reader_(reader) {}
  bool take_budget(size_t n);

  TrueTypeReader reader_;
  std::map<Tag, std::pair<uint32_t, uint32_t>> tables_;
  size_t budget_ = kMaxCmapEntries;
};

TrueTypeResult<UnicodeMap> create_unicode_map_from_ttf(ByteView data);

}  // namespace vostrel
