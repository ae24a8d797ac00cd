// The table finder of one page: edges for each direction from its strategy
// and the caller's explicit lines, snapped, joined and filtered; their
// intersections; the cells between them; and the tables of connected cells.
#pragma once

#include <vector>

#include "arena/arena_lookup.h"
#include "layout/table/bbox.h"
#include "layout/table/char_obj.h"
#include "layout/table/edge_obj.h"
#include "layout/table/page_geometry.h"
#include "layout/table/page_tables.h"
#include "layout/table/table.h"
#include "layout/table/table_settings.h"

namespace vostrel {

class TableFinder {
 public:
  // Takes the page's characters and edges over; `arena` resolves the
  // characters' texts and must outlive the finder.
  static TableFinder from_objects(std::vector<CharObj> chars, std::vector<EdgeObj> edges,
                                  const PageGeometry& geom, const TableSettings& settings,
                                  const ArenaLookup& arena);

  // Vertical edges (strategy edges, then explicit ones) followed by the
  // horizontal ones, merged (see edges::merge_edges) and at least
  // edge_min_length long. Words are extracted only for the "text" strategy,
  // once for both directions.
  std::vector<EdgeObj> get_edges() const;

  // The tables, ordered by their top-most, then left-most cell corner.
  std::vector<Table> find_tables() const;

  const BBox& page_bbox() const { return page_bbox_; }
  const std::vector<CharObj>& chars() const { return chars_; }
  const std::vector<EdgeObj>& edges() const { return edges_; }
  const TableSettings& settings() const { return settings_; }
  const ArenaLookup& arena() const { return *arena_; }

 private:
  TableFinder(BBox page_bbox, std::vector<CharObj> chars, std::vector<EdgeObj> edges,
              TableSettings settings, const ArenaLookup& arena)
      : page_bbox_(page_bbox),
        chars_(std::move(chars)),
        edges_(std::move(edges)),
        settings_(std::move(settings)),
        arena_(&arena) {}

  BBox page_bbox_;
  std::vector<CharObj> chars_;
  std::vector<EdgeObj> edges_;  // never modified
  TableSettings settings_;
  const ArenaLookup* arena_;
};

namespace finder {

// Tables whose cells' union box overlaps the page box with positive width
// and height (the force_crop filter).
std::vector<Table> crop_to_page(std::vector<Table> tables, const BBox& page_bbox);

// The tables of one page as rows of cell texts: find, drop the tables off
// the page box when `geom.force_crop`, read the cells' text.
PageTables extract_tables_from_objects(std::vector<CharObj> chars, std::vector<EdgeObj> edges,
                                       const PageGeometry& geom, const TableSettings& settings,
                                       const ArenaLookup& arena);

}  // namespace finder
}  // namespace vostrel
