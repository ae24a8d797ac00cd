// The core document behind a Python document object, for functions that take
// one as an argument (a stream's `doc`, parsers, page processing).
#pragma once

#include <pybind11/pybind11.h>

#include "document/pdf_document.h"

namespace vostrel::py_bind::document {

// A new handle to the core document of a _vostrel.PDFDocument. Its use
// counter is checked for shared use (RuntimeError when it is in exclusive
// use); any other object raises TypeError "'<type>' object cannot be
// converted to 'PDFDocument'". The document's decode budget is renewed:
// the caller starts a call of its own.
PDFDocument::Ptr core_document_of(const pybind11::handle& obj);

// The same for a function argument: the TypeError carries the "argument
// '<name>': " prefix.
PDFDocument::Ptr core_document_arg(const pybind11::handle& obj, const char* name);

}  // namespace vostrel::py_bind::document
