#include "document/core_document.h"

#include <string>

namespace py = pybind11;

namespace vostrel::py_bind::document {

// The Python document class is not registered yet, so no object qualifies.
PDFDocument::Ptr core_document_of(const py::handle& obj) {
  throw py::type_error("'" + std::string(Py_TYPE(obj.ptr())->tp_name) +
                       "' object cannot be converted to 'PDFDocument'");
}

}  // namespace vostrel::py_bind::document
