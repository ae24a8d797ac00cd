/*
 * Turns path segments into the analyzer's operations and paints them with a style taken from the
 * graphic state.
 */
#include "converter/base/paint_path_with_state.h"

#include "converter/base/color_components.h"

namespace vostrel {

void paint_path_with_state(PDFLayoutAnalyzer& analyzer, const PDFGraphicState& gs, bool stroke,
                           bool fill, bool evenodd, std::span<const PathSegment> path,
                           std::vector<PathOp>& ops) {
  path_segments_to_path_ops(path, ops);
  ColorBuffer sbuf;
  ColorBuffer nbuf;
  PathStyle style;
  style.linewidth = gs.linewidth;
  style.stroking_color = color_components(gs.scolor, sbuf);
  style.non_stroking_color = color_components(gs.ncolor, nbuf);
  // The style only borrows the dash, so gs must stay alive through paint_path, where path_attrs
  // copies it.
  style.dash = &gs.dash;
  analyzer.paint_path(style, stroke, fill, evenodd, ops);
}

}  // namespace vostrel
