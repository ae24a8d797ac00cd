/*
 * Passes drawing calls to the analyzer and holds the finished arena page until a caller takes it.
 * The page's keys resolve through the arena, so it has to be used before the arena is reset.
 */
#include "converter/base/pdf_table_collector.h"

#include <utility>

#include "converter/base/paint_path_with_state.h"
#include "converter/base/render_text_sequence.h"

namespace vostrel {

PDFTableCollector::PDFTableCollector(std::optional<LAParams> laparams, int32_t pageno,
                                     PageArena& arena)
    : analyzer(laparams, pageno, arena.context()) {}

void PDFTableCollector::end_page(uint32_t /*pageid*/) {
  std::optional<ArenaPage> page = analyzer.end_page_arena();
  // Ending without an open page keeps the earlier result; a new page replaces one that was not
  // taken.
  if (page) result = std::move(page);
}

void PDFTableCollector::paint_path(const PDFGraphicState& gs, bool stroke, bool fill,
                                   bool evenodd, std::span<const PathSegment> path) {
  paint_path_with_state(analyzer, gs, stroke, fill, evenodd, path, ops_);
}

void PDFTableCollector::render_string(PDFTextState& textstate,
                                      std::span<const PDFTextSeqItem> seq,
                                      const PDFColorSpace& /*ncs*/, const PDFGraphicState& gs) {
  render_text_sequence(analyzer, textstate, seq, gs);
}

std::optional<ArenaPage> PDFTableCollector::take_result() {
  std::optional<ArenaPage> out = std::move(result);
  // Moving from the optional does not disengage it, so the reset is what makes a second take
  // return none.
  result.reset();
  return out;
}

}  // namespace vostrel
