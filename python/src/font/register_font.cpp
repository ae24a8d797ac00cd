// The font group, in __all__ order: the map classes, CMapDB, EncodingDB and
// the font classes, then the font data functions.
#include "font/font_data.h"
#include "font/py_cmap.h"
#include "font/py_cmap_db.h"
#include "font/py_pdf_font.h"
#include "lib/groups.h"

namespace vostrel::py_bind::font {

void register_group(pybind11::module_& m) {
  register_cmap_classes(m);
  register_cmap_db(m);
  register_encoding_db(m);
  register_font_classes(m);
  register_font_functions(m);
}

}  // namespace vostrel::py_bind::font
