// The table job of one page, shared by every table road (the document
// driver, the single-page driver and the table stream): optionally the edge
// probe and the skip rule, then the page collected with the table collector
// in the caller's arena, its characters and edges taken in the page's
// geometry, the table finder and the text of every cell.
#pragma once

#include <cstddef>
#include <optional>

#include "arena/arena_page.h"
#include "error/result.h"
#include "layout/params/la_params.h"
#include "layout/table/page_geometry.h"
#include "layout/table/page_tables.h"
#include "layout/table/table_settings.h"

namespace vostrel {

class PDFDocument;
class PDFPage;
class PageArena;

namespace high_level {

// How the job of every page of one call runs.
struct PageTableRun {
  const TableSettings& settings;
  LAParams laparams;               // filled in: layout parameters are never absent here
  bool caching = true;             // for every resource manager of the job
  // Run the edge probe first and yield no tables where should_skip_tables
  // says so. The single-page driver does not probe.
  bool probe = true;
  // The diagnostics switch, read once by the thread that started the call;
  // absent, each interpreter reads the environment itself.
  std::optional<bool> debug_xobj;
};

// The geometry of a page for which the caller gave none: page box and media
// box are both the collected page's box, no document offset, no crop.
PageGeometry default_page_geometry(const ArenaPage& page);

// The tables of `page` (0-based `page_index` in `doc`; its collected page is
// numbered page_index + 1). `arena` is reset first and holds the page's
// texts until the job returns; a worker may reuse it for its next page.
// `geometry` absent means default_page_geometry of the collected page.
// Fails only where collection fails ("table collector produced no result").
Result<PageTables> extract_page_tables(const PDFDocument& doc, const PDFPage& page,
                                       std::size_t page_index,
                                       const std::optional<PageGeometry>& geometry,
                                       const PageTableRun& run, PageArena& arena);

}  // namespace high_level
}  // namespace vostrel
