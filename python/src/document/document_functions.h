// The module functions and constants of the document group.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::document {

// decode_text and isnumber.
void register_document_functions(pybind11::module_& m);
// PDFDocEncoding, INF and MATRIX_IDENTITY.
void register_document_constants(pybind11::module_& m);

}  // namespace vostrel::py_bind::document
