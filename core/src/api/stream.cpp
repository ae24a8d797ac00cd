/*
 * Builds the page and table streams: each entry point fixes the page order, reads the settings
 * that workers need, packs them into a job for one page and hands both to an OrderedStream. The
 * jobs run later on other threads, so they share only what they captured. Results come back
 * through the stream in page order, whichever page finishes first.
 */
#include "api/stream.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "api/high_level.h"
#include "api/page_selector.h"
#include "api/page_table_job.h"
#include "converter/base/pdf_page_aggregator.h"
#include "document/page_index.h"
#include "interp/pdf_page_interpreter_base.h"
#include "interp/pdf_resource_manager.h"

namespace vostrel::stream {
std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options) {
  // Filter entries past the last page simply never match: {0, 9} on a 3-page document selects page
  // 0 alone.
  return PageSelector::select(doc.page_index().len(), options.page_numbers, options.maxpages);
}

Result<PageStream> extract_pages_stream_from_doc(PDFDocument::Ptr doc, ExtractOptions options,
                                                 StreamThreads threads) {
  const LAParams laparams = options.filled_laparams();
  std::vector<size_t> order = build_page_order(*doc, options);
  // Read here: workers must not read the environment while Python may change it.
  const bool debug_xobj = read_debug_xobj_env();
  const bool caching = options.caching;
  // As on the text road, each font is built once per stream, not per page,
  // where the caller allows caching; the stream's workers share the set.
  auto fonts = caching ? std::make_shared<PDFPageInterpreterBase::SharedFonts>() : nullptr;
  // The job outlives this call, so its settings are captured by value, and the captured handle
  // keeps the font set alive for as long as a worker may use it.
  PageJob<LTPage> job = [laparams, caching, debug_xobj, fonts](const PDFDocument& d, const PDFPage& page,
                                                               size_t index, PageArena& arena) -> Result<LTPage> {
    // The arena is the worker thread's own and may still hold the items of an earlier page.
    arena.reset();
    PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
    PDFPageAggregator aggregator(laparams, high_level::page_number_for(index), arena);
    // With caching off the pointer is null and no fonts are shared between pages.
    return high_level::process_page(page, aggregator, rsrcmgr, d, debug_xobj, fonts.get());
  };
  // As many pages in the making at once as the text road has workers: a
  // short document is laid out on one thread, not handed between several.
  const size_t workers =
      high_level::text_worker_count(order.size(), high_level::default_thread_count());
  auto inner = VOSTREL_TRY(OrderedStream<LTPage>::start(std::move(doc), std::move(order), workers,
                                                        std::move(job), threads));
  return PageStream(std::move(inner));
}

Result<TableStream> extract_tables_stream_from_doc_with_geometries(PDFDocument::Ptr doc, ExtractOptions options,
                                                                   TableSettings settings,
                                                                   std::vector<PageGeometry> geometries) {
  const size_t count = doc->page_index().len();
  // One geometry is needed for every page of the document, not for every selected one, because the
  // job looks them up by page index.
  if (geometries.size() != count)
    return PdfError::decode_error("geometry count mismatch: expected " + std::to_string(count) + ", got " +
                                  std::to_string(geometries.size()));
  return extract_tables_stream_from_doc_with_geometries_internal(
      std::move(doc), std::move(options), std::move(settings),
      std::make_shared<const std::vector<PageGeometry>>(std::move(geometries)));
}

Result<TableStream> extract_tables_stream_from_doc_with_geometries_internal(
    PDFDocument::Ptr doc, ExtractOptions options, TableSettings settings,
    std::shared_ptr<const std::vector<PageGeometry>> geometries) {
  const LAParams laparams = options.filled_laparams();
  std::vector<size_t> order = build_page_order(*doc, options);
  const bool debug_xobj = read_debug_xobj_env();
  const bool caching = options.caching;
  auto shared_settings = std::make_shared<const TableSettings>(std::move(settings));
  PageJob<PageTables> job = [laparams, caching, debug_xobj, shared_settings, geometries](
                                const PDFDocument& d, const PDFPage& page, size_t index,
                                PageArena& arena) -> Result<PageTables> {
    // The run holds the settings by reference; the captured shared handle keeps them alive while
    // the job runs.
    const high_level::PageTableRun run{*shared_settings, laparams, caching, /*probe=*/true, debug_xobj};
    std::optional<PageGeometry> geometry;
    // A null list or an index past its end leaves the geometry absent, and the page's own box is
    // used.
    if (geometries && index < geometries->size()) geometry = (*geometries)[index];
    return high_level::extract_page_tables(d, page, index, geometry, run, arena);
  };
  // Up to one page per processor is in the making here, even for a short selection, unlike the
  // page stream above.
  auto inner = VOSTREL_TRY(OrderedStream<PageTables>::start(std::move(doc), std::move(order),
                                                            high_level::default_thread_count(), std::move(job)));
  return TableStream(std::move(inner));
}

}  // namespace vostrel::stream
