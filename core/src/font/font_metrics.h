// FontMetrics: built-in widths, ascent and descent of the 14 standard fonts
// and of 12 common family names that reuse their sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/pdf_object.h"

namespace vostrel {

struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  // Width by Unicode scalar value, glyph units; shared between names.
  const std::unordered_map<uint32_t, uint32_t>* widths = nullptr;
};

using FontMetricsTable = std::unordered_map<std::string, FontMetrics, NameHash, std::equal_to<>>;

// The whole table (26 names), built once on first use and never destroyed.
// Its entries are those get_font_metrics gives, copied.
const FontMetricsTable& FONT_METRICS();

// Exact, case-sensitive lookup; null when the name is not in the table.
const FontMetrics* get_font_metrics(std::string_view font_name);

}  // namespace vostrel
