// EncodingDB: byte-code maps of simple fonts from the Latin base encodings
// and Differences.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "font/byte_code_map.h"
#include "font/diff_entry.h"
#include "font/object_resolver.h"
#include "model/pdf_object.h"

namespace vostrel {

class EncodingDB {
 public:
  // "PDFDocEncoding", "WinAnsiEncoding" and "MacRomanEncoding" select those
  // columns; every other name selects StandardEncoding. Differences are then
  // applied in order. Never fails.
  static ByteCodeMap get_encoding(std::string_view name, std::span<const DiffEntry> differences = {});

  // The Differences of an encoding dictionary: integers 0..255 become codes,
  // names become names, everything else is dropped. Nothing when `differences`
  // is null or not an array (a reference is followed only through `resolver`).
  static std::optional<std::vector<DiffEntry>> parse_differences(const PDFObject* differences,
                                                                 const ObjectResolver* resolver = nullptr);

  // The map of a resolved Encoding value: a name, or a dictionary with
  // BaseEncoding and Differences. Nothing for any other object. Without a
  // resolver, references inside the dictionary count as wrong types (the
  // base falls back to StandardEncoding, a referenced element is dropped).
  // This is the builder behind the document's per-object encoding cache.
  static std::optional<ByteCodeMap> from_encoding_object(const PDFObject& encoding,
                                                         const ObjectResolver* resolver = nullptr);
};

}  // namespace vostrel
