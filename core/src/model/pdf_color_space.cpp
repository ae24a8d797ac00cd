/*
 * Builds the table of predefined colour spaces on first use and answers later lookups from that
 * same table, so the pointers it hands out stay valid until the process ends.
 */
#include "model/pdf_color_space.h"

namespace vostrel {

namespace {

const ColorSpaceTable* build_table() {
  auto* t = new ColorSpaceTable();
  const std::pair<const char*, size_t> entries[] = {
      {"DeviceGray", 1}, {"CalRGB", 3},     {"CalGray", 1},    {"Lab", 3},     {"DeviceRGB", 3},
      {"DeviceCMYK", 4}, {"Separation", 1}, {"Indexed", 1},    {"Pattern", 1},
  };
  for (const auto& [name, n] : entries) t->emplace(name, PDFColorSpace(name, n));
  return t;
}

}  // namespace

const ColorSpaceTable& PREDEFINED_COLORSPACE() {
  // Leaked on purpose: detached threads may still read it at exit.
  static const ColorSpaceTable* table = build_table();
  return *table;
}

// The table's transparent hash and comparison let a string_view be looked up without building a
// std::string.
const PDFColorSpace* find_predefined_colorspace(std::string_view name) {
  const auto& t = PREDEFINED_COLORSPACE();
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace vostrel
