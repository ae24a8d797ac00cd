// _vostrel.PDFCIDFont (a core font built from a font dictionary) and
// _vostrel.PDFFont (a widths table and a default width). Both are immutable.
#pragma once

#include <pybind11/pybind11.h>

#include "font/mock_pdf_font.h"
#include "font/pdf_cid_font.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyPDFCIDFont {
  PDFCIDFont inner;
  UseCounter use;
};

struct PyPDFFont {
  MockPdfFont inner;
  UseCounter use;
};

namespace font {

// The core font of a Python font dictionary: TypeError "spec must be a dict",
// or the object conversion's error for a key or value. The font reads only
// what the dictionary holds (references are not followed).
PDFCIDFont cid_font_from_py_spec(const pybind11::handle& spec);

// A new _vostrel.PDFCIDFont owning `font`, for callers that build fonts from
// their own dictionaries.
pybind11::object cid_font_to_py(PDFCIDFont font);

// PDFFont, then PDFCIDFont.
void register_font_classes(pybind11::module_& m);

}  // namespace font

}  // namespace vostrel::py_bind
