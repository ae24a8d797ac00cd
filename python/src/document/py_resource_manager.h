// _vostrel.PDFResourceManager: hands out font numbers through the core's
// resource manager, for code written against the companion package.
#pragma once

#include <pybind11/pybind11.h>

#include "interp/pdf_resource_manager.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyPDFResourceManager {
  PDFResourceManager inner;
  UseCounter use;
};

namespace document {

// The class PDFResourceManager.
void register_resource_manager(pybind11::module_& m);

}  // namespace document

}  // namespace vostrel::py_bind
