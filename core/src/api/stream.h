// Start-up of the ordered streams over an opened document: the page stream
// (layout pages) and the table stream (the tables of each page).
#pragma once

#include <cstddef>
#include <vector>

#include "api/extract_options.h"
#include "api/page_stream.h"
#include "document/pdf_document.h"
#include "error/result.h"

namespace vostrel::stream {

// The selected 0-based page indices, ascending (as high_level::build_page_order).
std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options);

// A stream of the layout pages of the selected pages, laid out on
// default_thread_count() workers with the options' layout parameters (the
// defaults when absent) and caching; each page is numbered index + 1. The
// stream keeps its own handle on the document. DecodeError when the pool or
// the producer thread cannot start.
Result<PageStream> extract_pages_stream_from_doc(PDFDocument::Ptr doc, ExtractOptions options);

}  // namespace vostrel::stream
