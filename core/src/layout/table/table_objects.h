// The characters and ruling edges of a page collected in the arena, in the
// top-based coordinates of table extraction, cropped to the page box when it
// differs from the media box.
#pragma once

#include <utility>
#include <vector>

#include "arena/arena_page.h"
#include "layout/table/bbox.h"
#include "layout/table/char_obj.h"
#include "layout/table/edge_obj.h"
#include "layout/table/page_geometry.h"
#include "utils/matrix.h"

namespace vostrel::collector {

// Whether every position of the two boxes (compared in order, although their
// y orientations differ) is within 1e-6; NaN makes them unequal.
bool rects_equal(const BBox& page_bbox, const Rect& mediabox);

// The page's characters and edges in drawing order, the items of figures
// (nested ones included) in their place. Characters keep the arena's text
// keys, so they resolve only through the arena that built `page`.
std::pair<std::vector<CharObj>, std::vector<EdgeObj>> collect_table_objects_from_arena(
    const ArenaPage& page, const PageGeometry& geom);

}  // namespace vostrel::collector
