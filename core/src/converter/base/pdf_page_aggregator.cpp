/*
 * Ends each collected page in one of two forms: the arena page as it stands, or an LTPage built
 * from it and analysed when layout parameters are set. Drawing calls feed the analyzer's open
 * page; end_page closes it and stores one form, which stays until a later page of that form
 * replaces it or a caller takes it.
 */
#include "converter/base/pdf_page_aggregator.h"

#include <stdexcept>
#include <utility>

#include "converter/base/paint_path_with_state.h"
#include "converter/base/render_text_sequence.h"
#include "layout/arena/materialize.h"

namespace vostrel {

PDFPageAggregator::PDFPageAggregator(std::optional<LAParams> laparams, int32_t pageno,
                                     PageArena& arena)
    : PDFPageAggregator(laparams, pageno, nullptr, arena) {}

PDFPageAggregator::PDFPageAggregator(std::optional<LAParams> laparams, int32_t pageno,
                                     std::shared_ptr<ImageExportSink> image_writer,
                                     PageArena& arena)
    : analyzer(laparams, pageno, arena.context(), std::move(image_writer)) {}

void PDFPageAggregator::end_page(uint32_t /*pageid*/) {
  std::optional<ArenaPage> page = analyzer.end_page_arena();
  // With no page open, an earlier result stays in place and can still be read.
  if (!page) return;
  if (keep_arena_pages_) {
    // This path leaves `result` alone, so get_result and take_result know nothing of the page.
    arena_result_ = std::move(page);
    return;
  }
  // With parameters, characters go straight into the analysis; the page is
  // the same as materialising first and analysing after.
  LTPage lt = analyzer.laparams()
                  ? materialize_analyzed(std::move(*page), analyzer.arena(), *analyzer.laparams(),
                                         &analyzer.arena().arena().slabs())
                  : materialize(std::move(*page), analyzer.arena());
  // The next page's list reuses this one's memory instead of fresh pages.
  analyzer.arena().arena().recycle_page_items(std::move(page->items));
  // Assigned last, so an exception while the page is built or analysed leaves the previous result
  // as it was.
  result = std::move(lt);
}

void PDFPageAggregator::paint_path(const PDFGraphicState& gs, bool stroke, bool fill,
                                   bool evenodd, std::span<const PathSegment> path) {
  if (analyzer.counts_paths_only()) {
    analyzer.count_path_items(path);
    return;
  }
  paint_path_with_state(analyzer, gs, stroke, fill, evenodd, path, ops_);
}

void PDFPageAggregator::render_string(PDFTextState& textstate,
                                      std::span<const PDFTextSeqItem> seq,
                                      const PDFColorSpace& /*ncs*/, const PDFGraphicState& gs) {
  render_text_sequence(analyzer, textstate, seq, gs);
}

const LTPage& PDFPageAggregator::get_result() const {
  if (!result) throw std::runtime_error("No result available");
  // The reference points into the device: the next materialised page overwrites it and take_result
  // ends its life.
  return *result;
}

std::optional<ArenaPage> PDFPageAggregator::take_arena_result() {
  std::optional<ArenaPage> out = std::move(arena_result_);
  // A moved-from optional still counts as engaged; without the reset a second call would return an
  // emptied page instead of none.
  arena_result_.reset();
  return out;
}

std::optional<LTPage> PDFPageAggregator::take_result() {
  std::optional<LTPage> out = std::move(result);
  result.reset();
  return out;
}

}  // namespace vostrel
