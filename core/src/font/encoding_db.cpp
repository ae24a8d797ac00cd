/*
 * Builds the byte-to-text map of a simple font. Four base maps are filled once from a table of
 * Latin glyph names, and get_encoding copies one and overlays the Differences on the copy.
 * from_encoding_object reads a PDF Encoding value, uses parse_differences to flatten its list, and
 * hands both to get_encoding.
 */
#include "font/encoding_db.h"

#include <array>

#include "font/builtin_data.h"
#include "font/glyph_list.h"

namespace vostrel {

namespace {

// The values index BaseMaps, so kColumnCount must stay last.
enum Column { kStandard, kMacRoman, kWinAnsi, kPdfDoc, kColumnCount };

Column column_of(std::string_view name) {
  if (name == "PDFDocEncoding") return kPdfDoc;
  if (name == "WinAnsiEncoding") return kWinAnsi;
  if (name == "MacRomanEncoding") return kMacRoman;
  return kStandard;
}

int code_in(const builtin::LatinRow& row, Column c) {
  switch (c) {
    case kStandard: return row.std_code;
    case kMacRoman: return row.mac_code;
    case kWinAnsi: return row.win_code;
    default: return row.pdf_code;
  }
}

using BaseMaps = std::array<ByteCodeMap, kColumnCount>;

// Each row's glyph name is looked up once for the four maps.
const BaseMaps* build_base_maps() {
  auto* maps = new BaseMaps();
  for (size_t i = 0; i < builtin::kLatinRowCount; ++i) {
    const auto& row = builtin::kLatinRows[i];
    auto text = name2unicode(row.name);
    if (!text.ok()) continue;
    for (int c = 0; c < kColumnCount; ++c) {
      const int code = code_in(row, static_cast<Column>(c));
      // A negative code means the glyph has no place in that encoding.
      if (code >= 0) (*maps)[c].set(static_cast<uint8_t>(code), text.value());
    }
  }
  return maps;
}

// The four base maps are built once (never destroyed) and copied per call.
const BaseMaps& base_maps() {
  static const BaseMaps* maps = build_base_maps();
  return *maps;
}

// Follows one reference at most. The result may point into the object held by keep, so keep must
// live as long as the result is used.
const PDFObject* follow(const PDFObject* obj, const ObjectResolver* resolver, PDFObjectPtr& keep) {
  if (obj && obj->is_ref() && resolver && *resolver) {
    keep = (*resolver)(*obj->ref_if());
    return keep.get();
  }
  return obj;
}

}  // namespace

ByteCodeMap EncodingDB::get_encoding(std::string_view name, std::span<const DiffEntry> differences) {
  ByteCodeMap map = base_maps()[column_of(name)];
  int current = -1;  // -1: no active code
  for (const DiffEntry& d : differences) {
    if (d.kind == DiffEntry::Kind::Code) {
      current = d.code;
      continue;
    }
    if (current < 0) continue;
    auto text = name2unicode(d.name);
    // A name without text leaves the base entry in place but still uses up its code.
    if (text.ok()) map.set(static_cast<uint8_t>(current), std::move(text).value());
    // Names take consecutive codes: 65, A, B sets 65 and 66. After 255 there is no active code, so
    // further names are ignored until the next number.
    current = current == 255 ? -1 : current + 1;
  }
  return map;
}

std::optional<std::vector<DiffEntry>> EncodingDB::parse_differences(const PDFObject* differences,
                                                                    const ObjectResolver* resolver) {
  PDFObjectPtr keep;
  differences = follow(differences, resolver, keep);
  const PDFArray* arr = differences ? differences->array_if() : nullptr;
  if (!arr) return std::nullopt;
  std::vector<DiffEntry> out;
  out.reserve(arr->size());
  for (const PDFObject& item : *arr) {
    PDFObjectPtr keep_item;
    const PDFObject* el = follow(&item, resolver, keep_item);
    if (!el) continue;
    if (const int64_t* i = el->int_if()) {
      // A number outside 0..255 leaves no entry, so names after it continue from the previous
      // code.
      if (*i >= 0 && *i <= 255) out.push_back(DiffEntry::make_code(static_cast<uint8_t>(*i)));
    } else if (const std::string* n = el->name_if()) {
      out.push_back(DiffEntry::make_name(*n));
    }
  }
  return out;
}

std::optional<ByteCodeMap> EncodingDB::from_encoding_object(const PDFObject& encoding,
                                                            const ObjectResolver* resolver) {
  if (const std::string* name = encoding.name_if()) return get_encoding(*name);
  const PDFDict* dict = encoding.dict_if();
  // Streams are refused explicitly, even when dict_if gives a dictionary for them.
  if (!dict || encoding.is_stream()) return std::nullopt;
  std::string_view base = "StandardEncoding";
  PDFObjectPtr keep;
  const PDFObject* b = follow(dict_get(*dict, "BaseEncoding"), resolver, keep);
  // base is a view into the name's own string, which keep holds alive if it came through a
  // reference.
  if (b && b->name_if()) base = *b->name_if();
  auto diffs = parse_differences(dict_get(*dict, "Differences"), resolver);
  if (!diffs) return get_encoding(base);
  return get_encoding(base, *diffs);
}

}  // namespace vostrel
