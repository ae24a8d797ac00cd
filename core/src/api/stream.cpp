#include "api/stream.h"

#include <utility>

#include "api/high_level.h"
#include "api/page_selector.h"
#include "converter/base/pdf_page_aggregator.h"
#include "document/page_index.h"
#include "interp/pdf_page_interpreter_base.h"
#include "interp/pdf_resource_manager.h"

namespace vostrel::stream {
std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options) {
  return PageSelector::select(doc.page_index().len(), options.page_numbers, options.maxpages);
}

Result<PageStream> extract_pages_stream_from_doc(PDFDocument::Ptr doc, ExtractOptions options) {
  const LAParams laparams = options.filled_laparams();
  std::vector<size_t> order = build_page_order(*doc, options);
  // Read here: workers must not read the environment while Python may change it.
  const bool debug_xobj = read_debug_xobj_env();
  const bool caching = options.caching;
  PageJob<LTPage> job = [laparams, caching, debug_xobj](const PDFDocument& d, const PDFPage& page, size_t index,
                                                        PageArena& arena) -> Result<LTPage> {
    arena.reset();
    PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
    PDFPageAggregator aggregator(laparams, high_level::page_number_for(index), arena);
    return high_level::process_page(page, aggregator, rsrcmgr, d, debug_xobj);
  };
  auto inner = VOSTREL_TRY(OrderedStream<LTPage>::start(std::move(doc), std::move(order),
                                                        high_level::default_thread_count(), std::move(job)));
  return PageStream(std::move(inner));
}

}  // namespace vostrel::stream
