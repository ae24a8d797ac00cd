/*
 * Extracts tables from a whole selection on a pool built for the call, or from one page on the
 * calling thread; both hand the page to extract_page_tables. In the pooled path a worker gets a
 * position p, looks up its page index in the order and writes entry p of a preallocated vector, so
 * results keep the selection's order whichever page finishes first. The workers meet in one error
 * slot, which also tells them to stop. Both paths check for a cancel and then the document's
 * source before they return tables.
 */
#include "api/table_extraction.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "api/high_level.h"
#include "api/page_table_job.h"
#include "api/worker_pool.h"
#include "arena/page_arena.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_page_interpreter_base.h"

namespace vostrel::high_level {

namespace {

// The first error recorded in time. The slot is claimed with a
// compare-exchange (a try-lock may fail spuriously and drop the only
// error); losers drop theirs. Read only after the pool has finished.
class FirstError {
 public:
  void record(PdfError e) {
    bool expected = false;
    if (claimed_.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
      error_ = std::move(e);
    // Relaxed order is enough because the flag only saves work: a worker that sees it late
    // computes one page more, and error_ is read after run() has waited for every worker.
    stop_.store(true, std::memory_order_relaxed);
  }
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  std::optional<PdfError>& error() { return error_; }

 private:
  std::atomic<bool> claimed_{false};
  std::atomic<bool> stop_{false};
  std::optional<PdfError> error_;
};

}  // namespace

Result<std::vector<PageTables>> extract_tables_with_document_geometries(
    const PDFDocument& doc, ExtractOptions options, const TableSettings& settings,
    std::span<const PageGeometry> geometries) {
  const std::vector<size_t> order = build_page_order(doc, options);
  if (geometries.size() != order.size()) {
    return PdfError::decode_error("geometry count mismatch: expected " + std::to_string(order.size()) +
                                  ", got " + std::to_string(geometries.size()));
  }
  // Read once here: workers must not read the environment while Python may change it.
  const PageTableRun run{settings, options.filled_laparams(), options.caching, true,
                         read_debug_xobj_env()};

  doc.renew_decode_budget();
  auto pool_result = WorkerPool::create(default_thread_count());
  if (!pool_result.ok()) return std::move(pool_result).error();
  std::unique_ptr<WorkerPool> pool = std::move(pool_result).value();

  // One arena per slot, built when that slot fetches its first page. A slot belongs to one thread,
  // so the arenas need no lock, nor do the results, where each job writes its own element.
  std::vector<std::unique_ptr<PageArena>> arenas(pool->size());
  std::vector<PageTables> results(order.size());
  FirstError failure;
  pool->run(order.size(), [&](size_t p, size_t slot) {
    // After the first error no page is started.
    if (failure.stopped()) return;
    try {
      auto page = PDFPage::get_page_by_index(doc, order[p]);
      if (!page.ok()) return failure.record(std::move(page).error());
      if (!arenas[slot]) arenas[slot] = std::make_unique<PageArena>();
      // With order {4, 7}, p = 1 means page 7, geometries[1] and results[1].
      auto tables = extract_page_tables(doc, *page, order[p], geometries[p], run, *arenas[slot]);
      if (!tables.ok()) return failure.record(std::move(tables).error());
      results[p] = std::move(tables).value();
    } catch (...) {
      failure.record(WorkerPool::error_from_exception(std::current_exception()));
    }
  });
  pool.reset();

  if (failure.error()) return std::move(*failure.error());
  // A job the pool skips on a cancel records nothing in `failure` and leaves its entry empty. This
  // check keeps such a gap from passing for a page without tables.
  VOSTREL_CHECK(CancelScope::check());
  VOSTREL_CHECK(doc.check_source());
  return results;
}

Result<PageTables> extract_tables_for_page_indexed(const PDFDocument& doc, std::size_t page_index,
                                                   const PageGeometry& geometry,
                                                   ExtractOptions options,
                                                   const TableSettings& settings) {
  PageArena arena;
  const PDFPage page = VOSTREL_TRY(PDFPage::get_page_by_index(doc, page_index));
  const PageTableRun run{settings, options.filled_laparams(), options.caching, false, std::nullopt};
  // Each call on a held document has the whole decode budget.
  doc.renew_decode_budget();
  PageTables tables = VOSTREL_TRY(extract_page_tables(doc, page, page_index, geometry, run, arena));
  VOSTREL_CHECK(CancelScope::check());
  VOSTREL_CHECK(doc.check_source());
  return tables;
}

}  // namespace vostrel::high_level
