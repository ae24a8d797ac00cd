#include "font/font_metrics.h"

#include <cstring>

#include "font/builtin_data.h"

namespace vostrel {

namespace {

using WidthMap = std::unordered_map<uint32_t, uint32_t>;

const WidthMap* width_set(const char* name) {
  for (size_t i = 0; i < builtin::kMetricSetCount; ++i) {
    const auto& set = builtin::kMetricSets[i];
    if (std::strcmp(set.name, name) != 0) continue;
    auto* map = new WidthMap();
    map->reserve(set.count);
    for (size_t k = 0; k < set.count; ++k) map->emplace(set.entries[k].ch, set.entries[k].width);
    return map;
  }
  return new WidthMap();
}

const FontMetricsTable* build_table() {
  struct Alias {
    const char* name;
    const char* set;
    double ascent, descent;
  };
  static constexpr Alias kEntries[] = {
      {"Courier", "Courier", 627, -194},
      {"Courier-Bold", "Courier", 627, -194},
      {"Courier-BoldOblique", "Courier", 627, -194},
      {"Courier-Oblique", "Courier", 627, -194},
      {"Helvetica", "Helvetica", 718, -207},
      {"Helvetica-Bold", "Helvetica-Bold", 718, -207},
      {"Helvetica-BoldOblique", "Helvetica-Bold", 718, -207},
      {"Helvetica-Oblique", "Helvetica", 718, -207},
      {"Symbol", "Symbol", 0, 0},
      {"Times-Bold", "Times-Bold", 683, -217},
      {"Times-BoldItalic", "Times-BoldItalic", 683, -217},
      {"Times-Italic", "Times-Italic", 683, -217},
      {"Times-Roman", "Times-Roman", 683, -217},
      {"ZapfDingbats", "ZapfDingbats", 0, 0},
      {"Arial", "Helvetica", 718, -207},
      {"Arial,Italic", "Helvetica", 718, -207},
      {"Arial,Bold", "Helvetica-Bold", 718, -207},
      {"Arial,BoldItalic", "Helvetica-Bold", 718, -207},
      {"CourierNew", "Courier", 627, -194},
      {"CourierNew,Italic", "Courier", 627, -194},
      {"CourierNew,Bold", "Courier", 627, -194},
      {"CourierNew,BoldItalic", "Courier", 627, -194},
      {"TimesNewRoman", "Times-Roman", 683, -217},
      {"TimesNewRoman,Italic", "Times-Italic", 683, -217},
      {"TimesNewRoman,Bold", "Times-Bold", 683, -217},
      {"TimesNewRoman,BoldItalic", "Times-BoldItalic", 683, -217},
  };
  std::unordered_map<std::string, const WidthMap*> sets;
  auto* table = new FontMetricsTable();
  for (const Alias& e : kEntries) {
    auto [it, fresh] = sets.try_emplace(e.set, nullptr);
    if (fresh) it->second = width_set(e.set);
    table->emplace(e.name, FontMetrics{e.ascent, e.descent, it->second});
  }
  return table;
}

}  // namespace

const FontMetricsTable& FONT_METRICS() {
  // Leaked on purpose: detached threads may still read it at exit.
  static const FontMetricsTable* table = build_table();
  return *table;
}

const FontMetrics* get_font_metrics(std::string_view font_name) {
  const auto& table = FONT_METRICS();
  auto it = table.find(font_name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace vostrel
