// _vostrel.EncodingDB and the font data functions: encodings, glyph names,
// the Latin character set, the standard-font metrics and W arrays. Every
// call copies the core's read-only tables into new Python objects.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::font {

void register_encoding_db(pybind11::module_& m);

// name2unicode, glyphname2unicode, latin_encoding, font_metrics, get_widths.
void register_font_functions(pybind11::module_& m);

}  // namespace vostrel::py_bind::font
