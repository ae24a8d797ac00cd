// A minimal device that only notes whether a page paints any straight or
// curved segment; table extraction skips pages without ruling edges.
#pragma once

#include <optional>
#include <span>

#include "interp/device/pdf_device.h"

namespace vostrel {

struct PDFEdgeProbe : PDFDevice {
  bool has_edges = false;
  std::optional<Matrix> ctm;

  void set_ctm(const Matrix& m) { ctm = m; }
  // Moves and closes alone never count; the painting flags play no part.
  void paint_path(const PDFGraphicState& /*gs*/, bool /*stroke*/, bool /*fill*/,
                  bool /*evenodd*/, std::span<const PathSegment> path) {
    if (has_edges) return;
    for (const PathSegment& s : path) {
      if (s.kind == PathSegment::Kind::LineTo || s.kind == PathSegment::Kind::CurveTo) {
        has_edges = true;
        return;
      }
    }
  }
};

}  // namespace vostrel
