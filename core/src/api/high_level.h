// The one-call extraction entry points over an opened document, and the
// pieces they share: page order, thread count and one page laid out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/extract_options.h"
#include "api/page_stream.h"
#include "interp/pdf_page_interpreter_base.h"
#include "arena/arena_page.h"
#include "error/result.h"
#include "layout/types/lt_item.h"
#include "model/shared_bytes.h"

namespace vostrel {

class PDFDocument;
class PDFPage;
class PDFPageAggregator;
class PDFTableCollector;
class PDFResourceManager;
class ImageWriter;

namespace high_level {

// The device's page number for the 0-based page `index`: index + 1,
// saturating at the largest 32-bit value.
inline int32_t page_number_for(size_t index) {
  return index < static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(index) + 1 : INT32_MAX;
}

// Threads of a whole-document call: the processors this process may use,
// 1 when that cannot be told.
size_t default_thread_count();

// Selected pages per worker of a text call before another worker is started:
// each worker builds the fonts of its pages itself, so on a short selection a
// second one mostly repeats that work and pays its start.
inline constexpr size_t kMinPagesPerTextWorker = 2;
// Workers of a text call over `pages` selected pages: one per
// kMinPagesPerTextWorker pages, at least one, at most `processors`.
size_t text_worker_count(size_t pages, size_t processors);

// The selected 0-based page indices, ascending, from the page index alone
// (no page is built).
std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options);

// Runs the interpreter over `page` with `aggregator` and hands back the laid
// out page. The interpreter absorbs content problems, so this returns a page;
// a device left without a page throws std::runtime_error "No result available".
// `debug_xobj` is the diagnostics switch read by the thread that started the
// job; absent, the interpreter reads the environment itself. With `fonts`,
// fonts built by earlier pages of the document are taken from there (see
// PDFPageInterpreterBase::share_fonts).
Result<LTPage> process_page(const PDFPage& page, PDFPageAggregator& aggregator,
                            PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                            std::optional<bool> debug_xobj = std::nullopt,
                            PDFPageInterpreterBase::SharedFonts* fonts = nullptr);

// The same with the table-collecting device: the page as collected in the
// arena, unanalysed. DecodeError "table collector produced no result" when
// the device holds no page.
Result<ArenaPage> process_page_arena(const PDFPage& page, PDFTableCollector& collector,
                                     PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                                     std::optional<bool> debug_xobj = std::nullopt);

// The plain text of the selected pages, in page order, each followed by a
// form feed. Pages are laid out on a pool of text_worker_count() threads.
// Fails with the first error in page order: a selected page that cannot be
// built, a page job that failed, or output that is not UTF-8.
Result<std::string> extract_text_with_document(const PDFDocument& doc, ExtractOptions options);

// Opens a document from a copy of `bytes` (with the options' password and
// caching) and starts a page stream over it (stream::extract_pages_stream_from_doc).
// Absent options are the defaults. Bytes of 7 or fewer, or not starting with
// "%PDF-" at offset 0, are SyntaxError "Invalid PDF header"; an opening error
// is returned as it is.
Result<PageStream> extract_pages_stream(ByteView bytes, std::optional<ExtractOptions> options);

// The layout pages of the selected pages, in page order, laid out on worker
// threads by a page stream over a second opening of the document's own bytes
// (so the password must be given again, and the header check above applies).
// The first error in page order ends the call and stops the workers.
Result<std::vector<LTPage>> extract_pages_with_document(const PDFDocument& doc, ExtractOptions options);

// The layout pages of the selected pages of `doc` as it was opened (its
// decryption included, no second opening), in page order, through a page
// stream over it. The first error in page order ends the call.
Result<std::vector<LTPage>> extract_pages_from_open_document(std::shared_ptr<PDFDocument> doc, ExtractOptions options);

// Lays out one page on the calling thread with a resource manager (caching
// on) and an arena of its own; the page is analysed only with `laparams`
// and carries `pageno` as its pageid.
Result<LTPage> layout_single_page(const PDFPage& page, const PDFDocument& doc, std::optional<LAParams> laparams,
                                  int32_t pageno);

// Lays the selected pages out one after another on the calling thread with
// an image writer on the device, so every image met is written as a file
// into `output_dir` (created with its missing parents; Io when that fails),
// and returns the pages. Files written before a failure stay.
Result<std::vector<LTPage>> extract_pages_with_images_with_document(const PDFDocument& doc, ExtractOptions options,
                                                                    const std::string& output_dir);

// The same with a writer the caller made; its numbering continues from where
// it stands. One resource manager and one arena serve every page.
Result<std::vector<LTPage>> extract_pages_with_images_with_writer(const PDFDocument& doc, ExtractOptions options,
                                                                  std::shared_ptr<ImageWriter> writer);

}  // namespace high_level
}  // namespace vostrel
