#include "document/core_document.h"

#include <string>

#include "document/py_pdf_document.h"
#include "lib/instance_value.h"

namespace py = pybind11;

namespace vostrel::py_bind::document {

PDFDocument::Ptr core_document_of(const py::handle& obj) {
  PyPDFDocument* doc = constructed_value<PyPDFDocument>(obj);
  if (doc == nullptr)
    throw py::type_error("'" + std::string(Py_TYPE(obj.ptr())->tp_name) +
                         "' object cannot be converted to 'PDFDocument'");
  SharedUse use(doc->use);
  return doc->inner;
}

}  // namespace vostrel::py_bind::document
