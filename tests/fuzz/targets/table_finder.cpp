// A content stream run as the harness page's content through the table job:
// the edge probe, the collecting device, the table finder and cell text,
// with the "lines" strategies or, for odd-sized inputs, the "text" ones.
#include "api/page_table_job.h"
#include "arena/page_arena.h"
#include "fuzz_target.h"
#include "layout/table/table_settings.h"
#include "page_harness.h"

VOSTREL_FUZZ_TARGET(table_finder) {
  using namespace vostrel;
  const PDFPage page = fuzz::harness_page(data, size);
  TableSettings settings = TableSettings::defaults();
  if (size % 2 == 1) {
    settings.vertical_strategy = "text";
    settings.horizontal_strategy = "text";
  }
  PageArena arena;
  const high_level::PageTableRun run{settings, LAParams{}, true, true, false};
  (void)high_level::extract_page_tables(fuzz::harness_document(), page, 0, std::nullopt, run, arena);
  return 0;
}
