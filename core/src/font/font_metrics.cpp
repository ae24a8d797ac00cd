#include "font/font_metrics.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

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

struct Alias {
  std::string_view name;
  const char* set;
  double ascent, descent;
};
constexpr Alias kAliases[] = {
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
constexpr size_t kAliasCount = std::size(kAliases);

// The widths of one built-in set, made when a name that uses it is first
// asked for and shared by all such names. A font looks one name up when it
// is loaded: making every set at once cost a document's first font a
// hundred kilobytes of fresh memory.
const WidthMap* set_widths(const char* set) {
  static std::mutex mutex;
  // Leaked on purpose, as the maps: detached threads may still read them at exit.
  static auto* made = new std::vector<std::pair<const char*, const WidthMap*>>();
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& [name, widths] : *made) {
    if (std::strcmp(name, set) == 0) return widths;
  }
  const WidthMap* widths = width_set(set);
  made->emplace_back(set, widths);
  return widths;
}

const FontMetrics& alias_metrics(size_t i) {
  static std::once_flag once[kAliasCount];
  static FontMetrics metrics[kAliasCount];
  std::call_once(once[i], [i] {
    const Alias& a = kAliases[i];
    metrics[i] = FontMetrics{a.ascent, a.descent, set_widths(a.set)};
  });
  return metrics[i];
}

const FontMetricsTable* build_table() {
  auto* table = new FontMetricsTable();
  for (size_t i = 0; i < kAliasCount; ++i) table->emplace(kAliases[i].name, alias_metrics(i));
  return table;
}

}  // namespace

const FontMetricsTable& FONT_METRICS() {
  // Leaked on purpose: detached threads may still read it at exit.
  static const FontMetricsTable* table = build_table();
  return *table;
}

const FontMetrics* get_font_metrics(std::string_view font_name) {
  for (size_t i = 0; i < kAliasCount; ++i) {
    if (kAliases[i].name == font_name) return &alias_metrics(i);
  }
  return nullptr;
}

}  // namespace vostrel
