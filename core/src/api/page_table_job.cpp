/*
 * Turns one page into its tables in stages, each fed by the one before: an optional edge probe,
 * collection into the arena, the split into characters and edges, and the table finder. Cancel
 * checks between the stages end the job early with their error. The collected page lives in the
 * caller's arena, so one arena can serve only one job at a time.
 */
#include "api/page_table_job.h"

#include <utility>

#include "api/high_level.h"
#include "arena/page_arena.h"
#include "converter/base/edge_probe.h"
#include "converter/base/pdf_table_collector.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_resource_manager.h"
#include "layout/table/table_finder.h"
#include "layout/table/table_objects.h"
#include "utils/cancel_token.h"

namespace vostrel::high_level {

PageGeometry default_page_geometry(const ArenaPage& page) {
  const auto& b = page.bbox;
  PageGeometry g;
  g.page_bbox = BBox{b[0], b[1], b[2], b[3]};
  g.mediabox = Rect{b[0], b[1], b[2], b[3]};
  return g;
}

Result<PageTables> extract_page_tables(const PDFDocument& doc, const PDFPage& page,
                                       std::size_t page_index,
                                       const std::optional<PageGeometry>& geometry,
                                       const PageTableRun& run, PageArena& arena) {
  // Each stage of a large page is long: a stopped stream or call stops
  // between them (a probe cut short says nothing about the page).
  VOSTREL_CHECK(CancelScope::check());
  if (run.probe) {
    const bool has_edges = edge_probe::page_has_edges(page, doc, run.caching, run.debug_xobj);
    VOSTREL_CHECK(CancelScope::check());
    // A skipped page is an empty success, not an error, and leaves the arena untouched.
    if (should_skip_tables(run.settings, has_edges)) return PageTables{};
  }

  // Has to precede the collector, which builds the page in this arena; a later reset would take
  // the page away.
  arena.reset();
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(run.caching);
  PDFTableCollector collector(run.laparams, page_number_for(page_index), arena);
  const ArenaPage collected =
      VOSTREL_TRY(process_page_arena(page, collector, rsrcmgr, doc, run.debug_xobj));

  VOSTREL_CHECK(CancelScope::check());
  // The default needs the collected page's box, so the geometry cannot be settled before
  // collection.
  const PageGeometry geom = geometry ? *geometry : default_page_geometry(collected);
  auto [chars, edges] = collector::collect_table_objects_from_arena(collected, geom);
  VOSTREL_CHECK(CancelScope::check());
  return finder::extract_tables_from_objects(std::move(chars), std::move(edges), geom, run.settings,
                                             arena);
}

}  // namespace vostrel::high_level
