// _vostrel.PDFStream: a stream's attributes as a Python dict plus its bytes,
// and the document that decodes them. The core stream (whose own attribute
// map drives decoding) and the Python dict are separate: changing the dict
// changes nothing in the core stream.
#pragma once

#include <pybind11/pybind11.h>

#include "convert/pdf_to_py.h"
#include "lib/use_counter.h"
#include "model/pdf_object.h"

namespace vostrel::py_bind {

struct PyPDFStream {
  PDFStream stream;
  pybind11::object attrs;  // the dict Python sees
  pybind11::object doc;    // None, or the document the stream belongs to
  UseCounter use;

  // From a core stream met by the object conversion: the attributes converted
  // with the caller's options and visited set, the raw bytes shared, `doc` the
  // options' py_doc (None when absent).
  static PyPDFStream from_core(const PDFStream& stream, const convert::ToPyOptions& options,
                               convert::VisitedRefs& visited);
};

namespace document {

// The class PDFStream.
void register_pdf_stream(pybind11::module_& m);

}  // namespace document

}  // namespace vostrel::py_bind
