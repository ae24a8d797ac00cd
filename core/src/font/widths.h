// Readers of width arrays: the W array of composite fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "font/object_resolver.h"
#include "model/pdf_object.h"

namespace vostrel {

// A W range (c_first c_last w) is expanded entry by entry, over CIDs up to
// kMaxCid only (CIDs are 16-bit); this also bounds the entries all ranges of
// one array may add, against many overlapping ranges.
inline constexpr uint32_t kMaxCid = 0xFFFF;
inline constexpr size_t kMaxWidthRangeEntries = size_t{1} << 20;

// An integer converted, a real unchanged, nothing for any other type.
std::optional<double> pdf_object_to_f64(const PDFObject& obj);

// CID of a number: NaN and values <= 0 give 0, values >= 2^32-1 saturate,
// others are truncated.
uint32_t cid_of_number(double v);

// Reads a W array (glyph units by CID). A reference is replaced by the
// resolver's answer, or counts as null. Never fails.
std::unordered_map<uint32_t, double> get_widths(const PDFArray& seq, const ObjectResolver* resolver = nullptr);

}  // namespace vostrel
