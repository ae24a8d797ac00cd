// Opening a core document for Python callers, with the errors they raise.
#pragma once

#include <string>

#include "document/pdf_document.h"
#include "document/pdf_input.h"
#include "document/pdf_path.h"

namespace vostrel::py_bind::document {

// A shared input is read in place, an owned one becomes the document's own
// bytes. The object cache holds 1024 objects when `caching`, none otherwise.
// ValueError "Failed to parse PDF: " + the core error.
PDFDocument::Ptr open_document(PdfInput input, const std::string& password, bool caching);

// The file is memory-mapped (map_pdf_file's errors), then opened as above.
PDFDocument::Ptr open_document_from_path(const std::string& path, const std::string& password,
                                         bool caching,
                                         NotRegularFile not_regular = NotRegularFile::FailsOpen);

}  // namespace vostrel::py_bind::document
