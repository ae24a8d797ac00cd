// Table extraction over an opened document: the selected pages on a worker
// pool, or one page on the calling thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "api/extract_options.h"
#include "error/result.h"
#include "layout/table/page_geometry.h"
#include "layout/table/page_tables.h"
#include "layout/table/table_settings.h"

namespace vostrel {

class PDFDocument;

namespace high_level {

// The tables of the selected pages (build_page_order), one entry per page in
// page order, with geometries[p] for the page at position p of the
// selection. Every page is probed for edges first (see should_skip_tables).
// Fails with DecodeError "geometry count mismatch: expected N, got M" before
// any work when the counts differ; otherwise with the error of a failed page.
// When several pages fail, which error is reported is not fixed: the first
// to be recorded in time, after which the workers stop.
Result<std::vector<PageTables>> extract_tables_with_document_geometries(
    const PDFDocument& doc, ExtractOptions options, const TableSettings& settings,
    std::span<const PageGeometry> geometries);

// The tables of page `page_index` with `geometry`, on the calling thread and
// without the edge probe. Only `caching` and `laparams` of the options count.
Result<PageTables> extract_tables_for_page_indexed(const PDFDocument& doc, std::size_t page_index,
                                                   const PageGeometry& geometry,
                                                   ExtractOptions options,
                                                   const TableSettings& settings);

}  // namespace high_level
}  // namespace vostrel
