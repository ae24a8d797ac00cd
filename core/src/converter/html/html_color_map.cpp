/*
 * Builds a fresh colour map on every call, the debug maps by extending the defaults.
 */
#include "converter/html/html_color_map.h"

namespace vostrel {

HTMLColorMap default_rect_colors() { return {{"curve", "black"}, {"page", "gray"}}; }

HTMLColorMap default_text_colors() { return {{"char", "black"}}; }

HTMLColorMap debug_rect_colors() {
  HTMLColorMap m = default_rect_colors();
  // emplace never overwrites: a kind already among the defaults would keep its default colour.
  m.emplace("figure", "yellow");
  m.emplace("textline", "magenta");
  m.emplace("textbox", "cyan");
  m.emplace("textgroup", "red");
  return m;
}

HTMLColorMap debug_text_colors() {
  HTMLColorMap m = default_text_colors();
  m.emplace("textbox", "blue");
  return m;
}

}  // namespace vostrel
