// The cmap table of a TrueType program, inverted into a glyph-to-text map.
#include "font/truetype_font.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(truetype_cmap) {
  using namespace vostrel;
  (void)create_unicode_map_from_ttf(ByteView(data, size));
  return 0;
}
