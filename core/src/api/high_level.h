// The one-call extraction entry points over an opened document, and the
// pieces they share: page order, thread count and one page laid out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/extract_options.h"
#include "arena/arena_page.h"
#include "error/result.h"
#include "layout/types/lt_item.h"

namespace vostrel {

class PDFDocument;
class PDFPage;
class PDFPageAggregator;
class PDFTableCollector;
class PDFResourceManager;

namespace high_level {

// Threads of a whole-document call: the processors this process may use,
// 1 when that cannot be told.
size_t default_thread_count();

// The selected 0-based page indices, ascending, from the page index alone
// (no page is built).
std::vector<size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options);

// Runs the interpreter over `page` with `aggregator` and hands back the laid
// out page. The interpreter absorbs content problems, so this returns a page;
// a device left without a page throws std::runtime_error "No result available".
// `debug_xobj` is the diagnostics switch read by the thread that started the
// job; absent, the interpreter reads the environment itself.
Result<LTPage> process_page(const PDFPage& page, PDFPageAggregator& aggregator,
                            PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                            std::optional<bool> debug_xobj = std::nullopt);

// The same with the table-collecting device: the page as collected in the
// arena, unanalysed. DecodeError "table collector produced no result" when
// the device holds no page.
Result<ArenaPage> process_page_arena(const PDFPage& page, PDFTableCollector& collector,
                                     PDFResourceManager& rsrcmgr, const PDFDocument& doc,
                                     std::optional<bool> debug_xobj = std::nullopt);

// The plain text of the selected pages, in page order, each followed by a
// form feed. Pages are laid out on a pool of default_thread_count() threads.
// Fails with the first error in page order: a selected page that cannot be
// built, a page job that failed, or output that is not UTF-8.
Result<std::string> extract_text_with_document(const PDFDocument& doc, ExtractOptions options);

}  // namespace high_level
}  // namespace vostrel
