// Start-up of the ordered streams over an opened document: the page stream
// (layout pages) and the table stream (the tables of each page).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "api/extract_options.h"
#include "api/ordered_stream.h"
#include "api/page_stream.h"
#include "api/table_stream.h"
#include "document/pdf_document.h"
#include "error/result.h"
#include "layout/table/page_geometry.h"
#include "layout/table/table_settings.h"

namespace vostrel::stream {

// The selected 0-based page indices, ascending (as high_level::build_page_order).
std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options);

// A stream of the layout pages of the selected pages, laid out on
// default_thread_count() workers with the options' layout parameters (the
// defaults when absent) and caching; each page is numbered index + 1. The
// stream keeps its own handle on the document. With `threads` Own the pages
// are computed on threads of the stream's own (see OrderedStream).
// DecodeError "failed to spawn thread" when no thread can start.
Result<PageStream> extract_pages_stream_from_doc(PDFDocument::Ptr doc, ExtractOptions options,
                                                 StreamThreads threads = StreamThreads::Shared);

// A stream of the tables of the selected pages: each page is probed for
// edges (and yields no tables where should_skip_tables says so), then
// collected and searched with `settings`. `geometries` holds one entry per
// page of the document, used by page index (not by position in the
// selection); another count is DecodeError "geometry count mismatch:
// expected {page count}, got {given}" before anything starts.
Result<TableStream> extract_tables_stream_from_doc_with_geometries(PDFDocument::Ptr doc, ExtractOptions options,
                                                                   TableSettings settings,
                                                                   std::vector<PageGeometry> geometries);

// The common start-up of the table stream; without geometries every page
// uses its default geometry (high_level::default_page_geometry).
Result<TableStream> extract_tables_stream_from_doc_with_geometries_internal(
    PDFDocument::Ptr doc, ExtractOptions options, TableSettings settings,
    std::shared_ptr<const std::vector<PageGeometry>> geometries);

}  // namespace vostrel::stream
