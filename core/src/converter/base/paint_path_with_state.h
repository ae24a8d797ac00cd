// Painting a path on the layout device with the graphic state's line width,
// colours and dash.
#pragma once

#include <span>
#include <vector>

#include "converter/base/path_op.h"
#include "converter/base/pdf_layout_analyzer.h"
#include "interp/device/path_segment.h"
#include "model/pdf_graphic_state.h"

namespace vostrel {

// `ops` is scratch space reused between calls.
void paint_path_with_state(PDFLayoutAnalyzer& analyzer, const PDFGraphicState& gs, bool stroke,
                           bool fill, bool evenodd, std::span<const PathSegment> path,
                           std::vector<PathOp>& ops);

}  // namespace vostrel
