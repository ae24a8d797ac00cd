// The table-collecting device: collects a page in the arena like the page
// aggregator but keeps the ArenaPage unmaterialised for the table finder.
// Marked content is not followed, so nothing it collects has an mcid or tag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arena/arena_page.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_layout_analyzer.h"
#include "interp/device/pdf_device.h"
#include "layout/params/la_params.h"

namespace vostrel {

class PDFTableCollector : public PDFDevice {
 public:
  // `arena` is borrowed for the device's life; nothing else may use it meanwhile.
  PDFTableCollector(std::optional<LAParams> laparams, int32_t pageno, PageArena& arena);

  void set_ctm(const Matrix& ctm) { analyzer.set_ctm(ctm); }
  void begin_page(uint32_t /*pageid*/, const Rect& mediabox, const Matrix& ctm) {
    analyzer.begin_page(mediabox, ctm);
  }
  void end_page(uint32_t pageid);
  void begin_figure(std::string_view name, const Rect& bbox, const Matrix& matrix) {
    analyzer.begin_figure(name, bbox, matrix);
  }
  void end_figure(std::string_view name) { analyzer.end_figure(name); }
  void paint_path(const PDFGraphicState& gs, bool stroke, bool fill, bool evenodd,
                  std::span<const PathSegment> path);
  void render_image(std::string_view name, const PDFStream& stream) {
    analyzer.render_image(name, stream);
  }
  bool wants_image_colorspace() const { return analyzer.wants_image_colorspace(); }
  void render_image(std::string_view name, const PDFStream& stream, const ImageColorSpace& cs) {
    analyzer.render_image(name, stream, &cs);
  }
  void render_string(PDFTextState& textstate, std::span<const PDFTextSeqItem> seq,
                     const PDFColorSpace& ncs, const PDFGraphicState& gs);
  // begin_tag, end_tag and do_tag keep the interface's empty defaults.

  // Moves the finished page out; none when no page has ended (or it was taken).
  std::optional<ArenaPage> take_result();
  // The arena view through which the page's keys and colours resolve.
  const ArenaLookup& lookup() const { return analyzer.arena(); }

  PDFLayoutAnalyzer analyzer;
  std::optional<ArenaPage> result;

 private:
  std::vector<PathOp> ops_;
};

}  // namespace vostrel
