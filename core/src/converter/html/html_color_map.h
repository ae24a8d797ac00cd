// The colour maps of the HTML writer: box kind -> border colour and placed-text
// kind -> text colour. A kind without an entry is not drawn.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vostrel {

using HTMLColorMap = std::map<std::string, std::string, std::less<>>;

// "curve" black, "page" gray.
HTMLColorMap default_rect_colors();
// "char" black.
HTMLColorMap default_text_colors();
// The defaults plus "figure" yellow, "textline" magenta, "textbox" cyan,
// "textgroup" red.
HTMLColorMap debug_rect_colors();
// The defaults plus "textbox" blue.
HTMLColorMap debug_text_colors();

}  // namespace vostrel
