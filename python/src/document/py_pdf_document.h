// _vostrel.PDFDocument: one opened PDF file. It holds the shared core
// document, which pages, streams and extraction calls share, and the objects
// that getobj has converted, so that getobj(n) is getobj(n).
//
// Functions that take a document argument read the core document through
// core_document_of (document/core_document.h).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <unordered_map>

#include "convert/resolved_objects.h"
#include "document/pdf_document.h"
#include "lib/poisonable_mutex.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyPDFDocument {
  explicit PyPDFDocument(PDFDocument::Ptr doc) : inner(std::move(doc)) {}

  // Read-only after opening; shared with pages and worker threads.
  PDFDocument::Ptr inner;
  // getobj's results, never evicted. The lock is held only for a lookup or
  // an insertion, never while the core fetches or Python code runs.
  PoisonableMutex<std::unordered_map<uint32_t, pybind11::object>> resolved_cache;
  // What the pages' attrs resolved, shared by all of them (page trees lead
  // every page to every other).
  convert::ResolvedObjects attrs_objects;
  UseCounter use;
};

namespace document {

// The class PDFDocument.
void register_pdf_document(pybind11::module_& m);

}  // namespace document

}  // namespace vostrel::py_bind
