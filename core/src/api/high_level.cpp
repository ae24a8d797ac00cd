#include "api/high_level.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "api/page_selector.h"
#include "api/utf8_check.h"
#include "api/worker_pool.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_page_aggregator.h"
#include "converter/base/pdf_table_collector.h"
#include "converter/text/arena_text_writer.h"
#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_page_interpreter.h"
#include "interp/pdf_resource_manager.h"
#include "layout/analysis/layout_arena.h"

namespace vostrel::high_level {

size_t default_thread_count() { return available_processor_count(); }

std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options) {
  return PageSelector::select(doc.page_index().len(), options.page_numbers, options.maxpages);
}

Result<LTPage> process_page(const PDFPage& page, PDFPageAggregator& aggregator,
                            PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                            std::optional<bool> debug_xobj) {
  PDFPageInterpreter<PDFPageAggregator> interpreter(rsrcmgr, aggregator);
  if (debug_xobj) interpreter.set_debug_xobj(*debug_xobj);
  interpreter.process_page(page, &doc);
  // The interpreter always opens and closes the page, so a missing page is a
  // broken invariant, not an input error. The device is dropped after this
  // call, so its page is moved out rather than copied.
  std::optional<LTPage> result = aggregator.take_result();
  if (!result) throw std::runtime_error("No result available");
  return std::move(*result);
}

Result<ArenaPage> process_page_arena(const PDFPage& page, PDFTableCollector& collector,
                                     PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                                     std::optional<bool> debug_xobj) {
  PDFPageInterpreter<PDFTableCollector> interpreter(rsrcmgr, collector);
  if (debug_xobj) interpreter.set_debug_xobj(*debug_xobj);
  interpreter.process_page(page, &doc);
  std::optional<ArenaPage> result = collector.take_result();
  if (!result) return PdfError::decode_error("table collector produced no result");
  return std::move(*result);
}

namespace {

// One page of the text road: collected on a worker with that worker's arena,
// then analysed and written as text right there from the arena records, so
// no layout object is built per character, the calling thread only joins
// texts and nothing of the page outlives its job. The bytes are exactly what
// the converter writes for this page laid out in full.
struct WorkerScratch {
  PageArena arena;
  LayoutArena layout;
  PDFPageInterpreterBase::SharedFonts fonts;
};

Result<std::string> page_text(const PDFPage& page, size_t position, const LAParams& laparams,
                              bool caching, bool debug_xobj, WorkerScratch& scratch,
                              const PDFDocument& doc) {
  PageArena& arena = scratch.arena;
  arena.reset();
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  // Page numbers beyond the 32-bit range saturate.
  const int32_t pageno =
      position < static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(position) + 1 : INT32_MAX;
  PDFPageAggregator aggregator(laparams, pageno, arena);
  aggregator.keep_arena_pages();
  {
    PDFPageInterpreter<PDFPageAggregator> interpreter(rsrcmgr, aggregator);
    interpreter.set_debug_xobj(debug_xobj);
    // Fonts are built once per worker only where the caller allows caching.
    if (caching) interpreter.share_fonts(&scratch.fonts);
    interpreter.process_page(page, &doc);
  }
  // The interpreter always opens and closes the page (see process_page).
  std::optional<ArenaPage> collected = aggregator.take_arena_result();
  if (!collected) throw std::runtime_error("No result available");
  std::string text;
  write_arena_page_text(*collected, aggregator.analyzer.arena(), laparams, scratch.layout, text);
  return text;
}

}  // namespace

Result<std::string> extract_text_with_document(const PDFDocument& doc, ExtractOptions options) {
  const LAParams laparams = options.filled_laparams();
  // Read once here: workers must not read the environment while Python may change it.
  const bool debug_xobj = read_debug_xobj_env();

  // Select on this thread by walking the tree: an error item counts only when
  // its page would have been selected.
  std::vector<std::pair<size_t, PDFPage>> selected;
  {
    PageSelector selector(options.page_numbers, options.maxpages);
    PageIterator pages = PDFPage::create_pages(doc);
    for (size_t position = 0;; ++position) {
      std::optional<Result<PDFPage>> item = pages.next();
      if (!item) break;
      const auto verdict = selector.offer(position);
      if (verdict == PageSelector::Verdict::Skip) continue;
      if (verdict == PageSelector::Verdict::Stop) break;
      if (!item->ok()) return std::move(*item).error();
      selected.emplace_back(position, std::move(*item).value());
    }
  }

  if (selected.empty()) return std::string();
  // No more workers than pages: a thread that would find no page costs its
  // start and join, which on a short document is most of the call.
  auto pool_result = WorkerPool::create(std::min(default_thread_count(), selected.size()));
  if (!pool_result.ok()) return std::move(pool_result).error();
  std::unique_ptr<WorkerPool> pool = std::move(pool_result).value();

  // One arena and analysis store per worker, made on its first page and
  // reused for each next one.
  std::vector<std::unique_ptr<WorkerScratch>> scratch(pool->size());
  std::vector<Result<std::string>> texts =
      pool->map<std::string>(selected.size(), [&](size_t i, size_t slot) {
        if (!scratch[slot]) scratch[slot] = std::make_unique<WorkerScratch>();
        const auto& [position, page] = selected[i];
        return page_text(page, position, laparams, options.caching, debug_xobj, *scratch[slot],
                         doc);
      });
  pool.reset();

  // `selected` is in walk order, so the results already are in page order.
  size_t total = 0;
  for (const auto& t : texts) {
    if (!t.ok()) return t.error();
    total += t->size();
  }
  std::string out;
  out.reserve(total);
  for (auto& t : texts) {
    out += *t;
    std::string().swap(*t);  // keep the peak near one copy of the text
  }

  if (auto bad = utf8_error(out)) return PdfError::decode_error(std::move(*bad));
  return out;
}

}  // namespace vostrel::high_level
