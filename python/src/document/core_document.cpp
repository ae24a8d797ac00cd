/*
 * Checks that a Python object is a constructed document and hands out its core document, ready for
 * a new call.
 */
#include "document/core_document.h"

#include <string>

#include "document/py_pdf_document.h"
#include "lib/arg_convert.h"
#include "lib/instance_value.h"

namespace py = pybind11;

namespace vostrel::py_bind::document {

PDFDocument::Ptr core_document_of(const py::handle& obj) {
  PyPDFDocument* doc = constructed_value<PyPDFDocument>(obj);
  if (doc == nullptr)
    throw py::type_error("'" + std::string(Py_TYPE(obj.ptr())->tp_name) +
                         "' object cannot be converted to 'PDFDocument'");
  SharedUse use(doc->use);
  // Each call that reads the document decodes under a budget of its own.
  doc->inner->renew_decode_budget();
  return doc->inner;
}

PDFDocument::Ptr core_document_arg(const py::handle& obj, const char* name) {
  try {
    return core_document_of(obj);
  } catch (const py::type_error& e) {
    // raise_arg_error is given only the name, so the caught error is first made Python's pending
    // one. Other exceptions pass through without the prefix.
    e.set_error();
    raise_arg_error(name);
  }
}

}  // namespace vostrel::py_bind::document
