#include "api/high_level.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "api/page_feed.h"
#include "api/page_scratch_cache.h"
#include "api/page_selector.h"
#include "api/stream.h"
#include "api/utf8_check.h"
#include "api/worker_pool.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_page_aggregator.h"
#include "converter/base/pdf_table_collector.h"
#include "converter/text/arena_text_writer.h"
#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/pdf_bytes.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "image/image_writer.h"
#include "interp/pdf_page_interpreter.h"
#include "interp/pdf_resource_manager.h"
#include "layout/analysis/layout_arena.h"

namespace vostrel::high_level {

size_t default_thread_count() { return available_processor_count(); }

size_t text_worker_count(size_t pages, size_t processors) {
  return std::clamp<size_t>(pages / kMinPagesPerTextWorker, 1, std::max<size_t>(processors, 1));
}

std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options) {
  return PageSelector::select(doc.page_index().len(), options.page_numbers, options.maxpages);
}

Result<LTPage> process_page(const PDFPage& page, PDFPageAggregator& aggregator,
                            PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                            std::optional<bool> debug_xobj,
                            PDFPageInterpreterBase::SharedFonts* fonts) {
  PDFPageInterpreter<PDFPageAggregator> interpreter(rsrcmgr, aggregator);
  if (debug_xobj) interpreter.set_debug_xobj(*debug_xobj);
  if (fonts) interpreter.share_fonts(fonts);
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

// Walks the page tree in document order and hands each selected page, with
// its position in the walk, to `fn`. An error item counts only when its page
// would have been selected; it ends the walk, as does an error from `fn`.
template <class Fn>
Status for_each_selected_page(const PDFDocument& doc, const ExtractOptions& options, Fn&& fn) {
  PageSelector selector(options.page_numbers, options.maxpages);
  PageIterator pages = PDFPage::create_pages(doc);
  for (size_t position = 0;; ++position) {
    VOSTREL_CHECK(CancelScope::check());
    std::optional<Result<PDFPage>> item = pages.next();
    if (!item) break;
    const auto verdict = selector.offer(position);
    if (verdict == PageSelector::Verdict::Skip) continue;
    if (verdict == PageSelector::Verdict::Stop) break;
    if (!item->ok()) return std::move(*item).error();
    VOSTREL_CHECK(fn(position, std::move(*item).value()));
  }
  return CancelScope::check();
}

// One page of the text road: collected on a worker with that worker's arena,
// then analysed and written as text right there from the arena records, so
// no layout object is built per character, the calling thread only joins
// texts and nothing of the page outlives its job. The bytes are exactly what
// the converter writes for this page laid out in full.
// The arena and analysis store come from PageScratchCache and go back to it
// emptied. The fonts belong to this call's document, are shared by all its
// workers (each is built once per call) and end with the call.
struct WorkerScratch {
  WorkerScratch() = default;
  WorkerScratch(const WorkerScratch&) = delete;
  WorkerScratch& operator=(const WorkerScratch&) = delete;
  ~WorkerScratch() { PageScratchCache::give_back(std::move(store)); }

  std::unique_ptr<PageScratchCache::Scratch> store = PageScratchCache::take();
  PageArena& arena = store->arena;
  LayoutArena& layout = store->layout;
  bool valid_utf8 = true;  // every text this worker wrote so far
  size_t pages = 0;        // pages this worker started in this call
};

// The most characters outside figures any page of the call had so far: a
// worker's next page starts its list of them that large instead of growing
// it from nothing (each doubling copies the list into fresh memory).
using CharsSeen = std::atomic<size_t>;
// Room for a worker's first page: a light page's characters. A denser one
// grows it (once per worker), and later pages start from what earlier ones had.
constexpr size_t kFirstPageChars = 1024;
// The most room a page is given ahead from what earlier pages had.
constexpr size_t kMaxCharsHint = size_t{1} << 15;

Result<std::string> page_text(const PDFPage& page, size_t position, const LAParams& laparams,
                              bool caching, bool debug_xobj, WorkerScratch& scratch,
                              PDFPageInterpreterBase::SharedFonts& fonts, CharsSeen& chars_seen,
                              const PDFDocument& doc) {
  PageArena& arena = scratch.arena;
  arena.reset();
  // The box grouping's memory is kept only from a worker's last page, for
  // the next call (a loop of calls on small files then reuses it): kept from
  // page to page it would only add to the call's peak.
  if (scratch.pages++ > 0) scratch.layout.grouping = GroupingScratch();
  scratch.layout.reserve_text_chars(std::min(chars_seen.load(std::memory_order_relaxed), kMaxCharsHint));
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  PDFPageAggregator aggregator(laparams, page_number_for(position), arena);
  aggregator.keep_arena_pages();
  // The text is written from characters and figures alone; the characters
  // outside figures go straight into the analysis store.
  aggregator.analyzer.collect_text_only(scratch.layout);
  {
    PDFPageInterpreter<PDFPageAggregator> interpreter(rsrcmgr, aggregator);
    interpreter.set_debug_xobj(debug_xobj);
    // Fonts are built once per call only where the caller allows caching.
    if (caching) interpreter.share_fonts(&fonts);
    interpreter.process_page(page, &doc);
  }
  // The interpreter always opens and closes the page (see process_page).
  std::optional<ArenaPage> collected = aggregator.take_arena_result();
  if (!collected) throw std::runtime_error("No result available");
  const size_t chars = scratch.layout.char_count();
  for (size_t seen = chars_seen.load(std::memory_order_relaxed);
       seen < chars && !chars_seen.compare_exchange_weak(seen, chars, std::memory_order_relaxed);) {
  }
  std::string text;
  write_text_only_page_text(*collected, aggregator.analyzer.arena(), laparams, scratch.layout, text);
  arena.recycle_page_items(std::move(collected->items));
  // Checked here, in parallel; the joined text is checked again only when a
  // page fails, for the message with its place in the whole text.
  scratch.valid_utf8 = scratch.valid_utf8 && !utf8_error(text);
  return text;
}

}  // namespace

namespace {

// The most a guess may reserve; a longer text grows as it is joined.
constexpr size_t kMaxGuessedTextBytes = size_t{64} << 20;

// Room for the joined text of every page, judged from the first `ready`
// finished ones, plus an eighth: grown page by page the text would be copied
// into fresh memory at each doubling, and on a virtual machine the first
// touch of each new memory page costs more than copying into it. Room left
// over is never touched, so it takes no memory.
void reserve_for_all(std::string& out, PageFeed<std::string>& feed, size_t ready) {
  size_t bytes = 0;
  for (size_t i = 0; i < ready; ++i) {
    const Result<std::string>& text = *feed[i].result;
    if (text.ok()) bytes += text->size();
  }
  const double per_page = static_cast<double>(bytes) / static_cast<double>(ready);
  const double wanted = per_page * static_cast<double>(feed.size()) * 1.125;
  out.reserve(static_cast<size_t>(std::min(wanted, static_cast<double>(kMaxGuessedTextBytes))));
}

}  // namespace

Result<std::string> extract_text_with_document(const PDFDocument& doc, ExtractOptions options) {
  const LAParams laparams = options.filled_laparams();
  // Read once here: workers must not read the environment while Python may change it.
  const bool debug_xobj = read_debug_xobj_env();
  doc.renew_decode_budget();

  const size_t processors = default_thread_count();
  // Once the walk has found this many pages the call will have a worker per
  // processor whatever follows, so they start then and work while the walk
  // goes on; a shorter selection is walked first and gets fewer workers.
  const size_t early_start =
      processors > 1 ? kMinPagesPerTextWorker * processors : std::numeric_limits<size_t>::max();

  using Feed = PageFeed<std::string>;
  Feed feed;
  // One arena and analysis store per worker, this thread's last, made on its
  // first page and reused for each next one.
  std::vector<std::unique_ptr<WorkerScratch>> scratch;
  PDFPageInterpreterBase::SharedFonts fonts;
  CharsSeen chars_seen{0};
  auto text_of = [&](const Feed::Entry& e, size_t slot) {
    if (!scratch[slot]) {
      scratch[slot] = std::make_unique<WorkerScratch>();
      // A worker's first page starts with room for a full page of text
      // rather than growing its list (copying it at each doubling).
      scratch[slot]->layout.reserve_text_chars(kFirstPageChars);
    }
    return page_text(e.page, e.position, laparams, options.caching, debug_xobj, *scratch[slot], fonts,
                     chars_seen, doc);
  };
  auto take_and_run = [&](size_t slot) {
    while (Feed::Entry* e = feed.take()) {
      e->result.emplace(WorkerPool::guarded<std::string>([&] { return text_of(*e, slot); }));
      feed.complete(*e);
    }
  };
  const WorkerPool::Job drain = [&](size_t, size_t slot) { take_and_run(slot); };

  std::unique_ptr<WorkerPool> pool;
  std::optional<PdfError> pool_error;
  std::vector<std::exception_ptr> drain_errors;  // none: take_and_run catches
  // However this call ends, no worker outlives it waiting for pages.
  struct StopWorkers {
    Feed& feed;
    std::unique_ptr<WorkerPool>& pool;
    ~StopWorkers() {
      feed.close(true);
      if (pool) pool->finish();
    }
  } stop_workers{feed, pool};

  // Walk on this thread.
  const Status walked = for_each_selected_page(doc, options, [&](size_t position, PDFPage page) -> Status {
    feed.publish(position, std::move(page));
    if (feed.size() == early_start && !pool && !pool_error) {
      // This thread is the last worker once the walk is over.
      auto created = WorkerPool::create(processors - 1);
      if (!created.ok()) {
        pool_error = std::move(created).error();
      } else {
        pool = std::move(created).value();
        scratch.resize(pool->size() + 1);
        drain_errors.assign(pool->size(), nullptr);
        pool->start(pool->size(), drain, drain_errors);
      }
    }
    return {};
  });
  feed.close(!walked.ok());
  if (!walked.ok()) return walked.error();
  if (pool_error) return std::move(*pool_error);
  if (feed.size() == 0) return std::string();
  if (!pool) {
    // A shorter selection, walked whole: one worker per kMinPagesPerTextWorker
    // pages, this thread being one of them (alone, it starts no thread).
    const size_t workers = text_worker_count(feed.size(), processors);
    scratch.resize(workers);
    if (workers > 1) {
      auto created = WorkerPool::create(workers - 1);
      if (!created.ok()) return std::move(created).error();
      pool = std::move(created).value();
      drain_errors.assign(pool->size(), nullptr);
      pool->start(pool->size(), drain, drain_errors);
    }
  }

  // This thread takes pages too and joins the finished ones in order
  // between its own.
  const size_t own_slot = scratch.size() - 1;
  std::optional<PdfError> page_error;
  std::string out;
  size_t joined = 0;
  auto join_finished = [&] {
    const size_t ready = page_error ? 0 : feed.done_from(joined);
    if (ready == 0) return;
    if (joined == 0) reserve_for_all(out, feed, ready);
    for (size_t n = ready; n > 0; --n, ++joined) {
      Result<std::string>& text = *feed[joined].result;
      if (!text.ok()) {
        page_error = text.error();
        feed.close(true);  // the call fails: the pages left are not needed
        return;
      }
      out += *text;
      std::string().swap(*text);
    }
  };
  while (Feed::Entry* e = feed.take()) {
    e->result.emplace(WorkerPool::guarded<std::string>([&] { return text_of(*e, own_slot); }));
    feed.complete(*e);
    join_finished();
  }
  if (pool) {
    pool->finish();
    pool.reset();
  }
  VOSTREL_CHECK(doc.check_source());
  const bool valid =
      std::all_of(scratch.begin(), scratch.end(), [](const auto& s) { return !s || s->valid_utf8; });
  // The workers' arenas, lists and fonts go before the last texts are joined.
  scratch.clear();
  fonts.fonts.clear();
  join_finished();
  if (!page_error && joined < feed.size()) page_error = WorkerPool::error_from_exception(nullptr);
  if (page_error) return std::move(*page_error);

  if (!valid) {
    if (auto bad = utf8_error(out)) return PdfError::decode_error(std::move(*bad));
  }
  return out;
}

namespace {

constexpr std::string_view kPdfHeader = "%PDF-";
// Bytes a document must exceed to be opened by the page-list roads.
constexpr size_t kMinPdfBytes = 7;

// More than 7 bytes, "%PDF-" at offset 0 (nothing may come before it).
bool has_pdf_header(ByteView bytes) {
  return bytes.size() > kMinPdfBytes &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()), kPdfHeader.size()) == kPdfHeader;
}

Result<PageStream> open_and_stream(PdfBytes bytes, ExtractOptions options,
                                   stream::StreamThreads threads = stream::StreamThreads::Shared) {
  if (!has_pdf_header(bytes.as_slice())) return PdfError::syntax_error("Invalid PDF header");
  options = options.with_filled_laparams();
  PDFDocument::Ptr doc = VOSTREL_TRY(
      PDFDocument::new_with_cache_inner(std::move(bytes), options.password, cache_capacity(options.caching)));
  return stream::extract_pages_stream_from_doc(std::move(doc), std::move(options), threads);
}

}  // namespace

Result<PageStream> extract_pages_stream(ByteView bytes, std::optional<ExtractOptions> options) {
  // Checked before the bytes are copied, too.
  if (!has_pdf_header(bytes)) return PdfError::syntax_error("Invalid PDF header");
  return open_and_stream(PdfBytes::owned(bytes), options.value_or(ExtractOptions::make_default()));
}

namespace {

// Every page of the stream, in page order, or the first error. The stream's
// threads have ended when this returns, so a call (an interrupted one too)
// leaves none behind.
Result<std::vector<LTPage>> drain(PageStream& pages) {
  std::vector<LTPage> out;
  while (std::optional<Result<LTPage>> item = pages.next()) {
    if (!item->ok()) {
      pages.stop_and_wait();
      return std::move(*item).error();
    }
    out.push_back(std::move(*item).value());
  }
  pages.stop_and_wait();
  // Workers asked to stop end the stream early, without an error.
  VOSTREL_CHECK(CancelScope::check());
  // The stream ends quietly when its workers stop early: that is not a
  // complete document.
  if (out.size() < pages.order().size())
    return PdfError::decode_error("workers stopped before the result of page index " +
                                  std::to_string(pages.order()[out.size()]));
  return out;
}

}  // namespace

Result<std::vector<LTPage>> extract_pages_with_document(const PDFDocument& doc, ExtractOptions options) {
  // A copy: the stream's threads may outlive this call, and must not hold the
  // caller's buffer (which may belong to Python) when they let go.
  PageStream pages = VOSTREL_TRY(open_and_stream(PdfBytes::owned(doc.data().as_slice()), std::move(options),
                                                stream::StreamThreads::Own));
  std::vector<LTPage> out = VOSTREL_TRY(drain(pages));
  VOSTREL_CHECK(doc.check_source());
  return out;
}

Result<std::vector<LTPage>> extract_pages_from_open_document(std::shared_ptr<PDFDocument> doc, ExtractOptions options) {
  const std::shared_ptr<PDFDocument> source = doc;
  PageStream pages = VOSTREL_TRY(
      stream::extract_pages_stream_from_doc(std::move(doc), std::move(options), stream::StreamThreads::Own));
  std::vector<LTPage> out = VOSTREL_TRY(drain(pages));
  VOSTREL_CHECK(source->check_source());
  return out;
}

Result<LTPage> layout_single_page(const PDFPage& page, const PDFDocument& doc, std::optional<LAParams> laparams,
                                  int32_t pageno) {
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(true);
  PageArena arena;
  PDFPageAggregator aggregator(std::move(laparams), pageno, arena);
  // Each call on a held document has the whole decode budget.
  doc.renew_decode_budget();
  LTPage out = VOSTREL_TRY(process_page(page, aggregator, rsrcmgr, doc));
  VOSTREL_CHECK(CancelScope::check());
  VOSTREL_CHECK(doc.check_source());
  return out;
}

Result<std::vector<LTPage>> extract_pages_with_images_with_document(const PDFDocument& doc, ExtractOptions options,
                                                                    const std::string& output_dir) {
  std::shared_ptr<ImageWriter> writer = VOSTREL_TRY(ImageWriter::create(output_dir));
  return extract_pages_with_images_with_writer(doc, std::move(options), std::move(writer));
}

Result<std::vector<LTPage>> extract_pages_with_images_with_writer(const PDFDocument& doc, ExtractOptions options,
                                                                  std::shared_ptr<ImageWriter> writer) {
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(options.caching);
  const LAParams laparams = options.filled_laparams();
  const bool debug_xobj = read_debug_xobj_env();
  doc.renew_decode_budget();
  PageArena arena;
  std::vector<LTPage> out;
  // Each page is laid out, and its images written, before the next is fetched.
  VOSTREL_CHECK(for_each_selected_page(doc, options, [&](size_t position, PDFPage page) -> Status {
    arena.reset();
    PDFPageAggregator aggregator(laparams, page_number_for(position), writer, arena);
    out.push_back(VOSTREL_TRY(process_page(page, aggregator, rsrcmgr, doc, debug_xobj)));
    return {};
  }));
  VOSTREL_CHECK(doc.check_source());
  return out;
}

}  // namespace vostrel::high_level
