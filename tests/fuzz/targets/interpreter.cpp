// A content stream run as the harness page's content with the layout device,
// through layout analysis (text lines, boxes and their groups).
#include "api/high_level.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_page_aggregator.h"
#include "fuzz_target.h"
#include "interp/pdf_resource_manager.h"
#include "layout/params/la_params.h"
#include "page_harness.h"

VOSTREL_FUZZ_TARGET(interpreter) {
  using namespace vostrel;
  const PDFPage page = fuzz::harness_page(data, size);
  PageArena arena;
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(true);
  LAParams laparams;
  // Odd-sized inputs also detect vertical text and group every box.
  laparams.detect_vertical = size % 2 == 1;
  laparams.all_texts = size % 2 == 1;
  PDFPageAggregator aggregator(laparams, 1, arena);
  (void)high_level::process_page(page, aggregator, rsrcmgr, fuzz::harness_document(), false);
  return 0;
}
