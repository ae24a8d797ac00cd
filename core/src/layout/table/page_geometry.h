// How one page's objects are placed and cropped for table extraction.
#pragma once

#include "layout/table/bbox.h"
#include "utils/matrix.h"

namespace vostrel {

struct PageGeometry {
  // Top-based. Bounds the explicit Coord lines and the force_crop filter, and
  // is the collector's crop box when it differs from `mediabox`.
  BBox page_bbox;
  // PDF orientation (y upward): converts arena coordinates to top-based ones.
  Rect mediabox;
  double initial_doctop = 0;  // added to top to give doctop
  // Tables that do not overlap page_bbox with positive area are dropped.
  bool force_crop = false;

  bool operator==(const PageGeometry&) const = default;
};

}  // namespace vostrel
