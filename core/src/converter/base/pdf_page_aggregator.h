// The page-aggregating device: collects a page in the arena, materialises it
// into an LTPage at the end of the page and, with layout parameters, runs
// layout analysis on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arena/arena_page.h"
#include "arena/page_arena.h"
#include "converter/base/image_export_sink.h"
#include "converter/base/pdf_layout_analyzer.h"
#include "interp/device/pdf_device.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"

namespace vostrel {

class PDFPageAggregator : public PDFDevice {
 public:
  // `arena` is borrowed for the device's life; nothing else may use it meanwhile.
  PDFPageAggregator(std::optional<LAParams> laparams, int32_t pageno, PageArena& arena);
  PDFPageAggregator(std::optional<LAParams> laparams, int32_t pageno,
                    std::shared_ptr<ImageExportSink> image_writer, PageArena& arena);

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
  void begin_tag(const PSLiteral& tag, const PDFStackDict* props) {
    analyzer.begin_tag(tag, props);
  }
  void end_tag() { analyzer.end_tag(); }

  // The finished page. Throws std::runtime_error "No result available" when
  // no page has ended on this device.
  const LTPage& get_result() const;
  // Moves the finished page out (none when no page has ended).
  std::optional<LTPage> take_result();

  // From now on a finished page stays as collected in the arena, neither
  // materialised nor analysed, for callers that read the arena records
  // (take_arena_result) instead of layout objects.
  void keep_arena_pages() { keep_arena_pages_ = true; }
  // Moves the finished arena page out (none when no page has ended). Valid
  // until the arena is reset.
  std::optional<ArenaPage> take_arena_result();

  PDFLayoutAnalyzer analyzer;
  std::optional<LTPage> result;

 private:
  std::vector<PathOp> ops_;  // reused between painted paths
  bool keep_arena_pages_ = false;
  std::optional<ArenaPage> arena_result_;
};

}  // namespace vostrel
