/*
 * Turns one page's characters and ruling edges into tables of cell texts.
 * extract_tables_from_objects moves both lists into a TableFinder, and find_tables takes them
 * through get_edges, the intersection step and the grid step. Tables off the page box may then be
 * dropped before the remaining ones read their text from the characters the finder now owns. The
 * finder's methods are const and cache nothing, so a call to get_edges repeats the word extraction
 * and merging.
 */
#include "layout/table/table_finder.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

#include "layout/table/clustering.h"
#include "layout/table/edge_merge.h"
#include "layout/table/edges.h"
#include "layout/table/grid.h"
#include "layout/table/intersections.h"
#include "layout/table/word_extraction.h"

namespace vostrel {

namespace {

// Tags edges built from a bare coordinate; explicit curves are tagged "curve_edge" and a
// ready-made edge keeps the tag it came with.
constexpr std::string_view kExplicitEdge = "explicit_edge";

// Merges several lambdas into one callable so std::visit picks the branch by the alternative's
// type. An alternative that no lambda accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The edges of `dir` that the explicit lines give, in list order.
std::vector<EdgeObj> explicit_edges(const std::vector<ExplicitLine>& lines, Orientation dir,
                                    const BBox& page) {
  const bool vertical = dir == Orientation::Vertical;
  std::vector<EdgeObj> out;
  // Rectangles and curves can give edges of both directions, so one listed among the vertical
  // lines adds just its vertical edges here.
  auto keep_dir = [&](const std::vector<EdgeObj>& edges) {
    for (const EdgeObj& e : edges) {
      if (e.orientation == dir) out.push_back(e);
    }
  };
  for (const ExplicitLine& line : lines) {
    std::visit(Overloaded{
                   [&](const ExplicitLine::Coord& c) {
                     // A coordinate becomes a line across the whole page box. On a page of 600 by
                     // 800 starting at 0, vertical 100 gives x0 = x1 = 100, top 0, bottom 800,
                     // width 0 and height 800; horizontal 50 gives x 0 to 600 at top = bottom =
                     // 50.
                     if (vertical) {
                       out.push_back(EdgeObj{c.value, c.value, page.top, page.bottom, 0,
                                             page.bottom - page.top, dir, kExplicitEdge});
                     } else {
                       out.push_back(EdgeObj{page.x0, page.x1, c.value, c.value, page.x1 - page.x0,
                                             0, dir, kExplicitEdge});
                     }
                   },
                   [&](const ExplicitLine::Edge& e) {
                     // An edge of the other direction is dropped silently, not turned.
                     if (e.edge.orientation == dir) out.push_back(e.edge);
                   },
                   [&](const ExplicitLine::Rect& r) { keep_dir(edges::rect_to_edges(r.box)); },
                   [&](const ExplicitLine::Curve& c) {
                     keep_dir(edges::curve_to_edges(c.points, "curve_edge"));
                   },
               },
               line.value);
  }
  return out;
}

}  // namespace

TableFinder TableFinder::from_objects(std::vector<CharObj> chars, std::vector<EdgeObj> edges,
                                      const PageGeometry& geom, const TableSettings& settings,
                                      const ArenaLookup& arena) {
  return TableFinder(geom.page_bbox, std::move(chars), std::move(edges), settings, arena);
}

std::vector<EdgeObj> TableFinder::get_edges() const {
  const TableSettings& s = settings_;
  std::optional<std::vector<WordObj>> words;
  // Tests the same two strings as the "text" branch below, so `words` is filled whenever that
  // branch dereferences it.
  if (uses_text_strategy(s)) words = text::extract_words(chars_, s.text_settings, *arena_);

  auto strategy_edges = [&](const std::string& strategy, Orientation dir) -> std::vector<EdgeObj> {
    // The prefilter is looser than the final length limit so that short pieces can still be
    // joined. With the defaults, two collinear pieces 2 long and 1 apart pass the limit of 1, join
    // into one edge 5 long, and then pass the final limit of 3.
    if (strategy == "lines") return edges::filter_edges(edges_, dir, std::nullopt, s.edge_min_length_prefilter);
    if (strategy == "lines_strict") return edges::filter_edges(edges_, dir, "line", s.edge_min_length_prefilter);
    if (strategy == "text") {
      return dir == Orientation::Vertical ? edges::words_to_edges_v(*words, s.min_words_vertical)
                                          : edges::words_to_edges_h(*words, s.min_words_horizontal);
    }
    return {};
  };

  // Explicit lines are added whatever the strategy is, and they go through the same merging and
  // final length filter as the detected edges.
  const std::vector<EdgeObj> v_explicit =
      explicit_edges(s.explicit_vertical_lines, Orientation::Vertical, page_bbox_);
  std::vector<EdgeObj> all = strategy_edges(s.vertical_strategy, Orientation::Vertical);
  all.insert(all.end(), v_explicit.begin(), v_explicit.end());
  const std::vector<EdgeObj> h_explicit =
      explicit_edges(s.explicit_horizontal_lines, Orientation::Horizontal, page_bbox_);
  const std::vector<EdgeObj> h_strategy = strategy_edges(s.horizontal_strategy, Orientation::Horizontal);
  all.insert(all.end(), h_strategy.begin(), h_strategy.end());
  all.insert(all.end(), h_explicit.begin(), h_explicit.end());

  std::vector<EdgeObj> merged = edges::merge_edges(std::move(all), s.snap_x_tolerance, s.snap_y_tolerance,
                                                   s.join_x_tolerance, s.join_y_tolerance);
  return edges::filter_edges(std::move(merged), std::nullopt, std::nullopt, s.edge_min_length);
}

std::vector<Table> TableFinder::find_tables() const {
  const std::vector<EdgeObj> edges = get_edges();
  const auto [store, meetings] = intersections::edges_to_meetings(
      edges, settings_.intersection_x_tolerance, settings_.intersection_y_tolerance);
  std::vector<Table> out;
  // Leaves before the grid step with an empty result, which the caller cannot tell from a page
  // without tables except by the message.
  if (meetings.over_limit) {
    // Said once per page: the tables of this page are not looked for.
    char line[160];
    const int n = std::snprintf(line, sizeof line,
                                "vostrel: page tables not searched: more than %zu edge intersections "
                                "(kMaxIntersectionsPerPage)\n",
                                intersections::kMaxIntersectionsPerPage);
    // snprintf returns the length the full text needs, which may exceed the buffer, so the count
    // is capped at the 159 characters that fit; a negative result means failure and prints
    // nothing.
    if (n > 0) std::fwrite(line, 1, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1), stderr);
    return out;
  }
  for (std::vector<BBox>& cells : grid::tables_from_meetings(store, meetings))
    out.push_back(Table{std::move(cells)});
  return out;
}

namespace finder {

// Tables are kept or dropped whole, so one that straddles the page border keeps its outer cells.
// With a page ending at x = 600, a table from 600 to 700 only touches it and goes.
std::vector<Table> crop_to_page(std::vector<Table> tables, const BBox& page_bbox) {
  std::erase_if(tables, [&](const Table& t) {
    return !clustering::bbox_overlap_strict(t.bbox(), page_bbox);
  });
  return tables;
}

PageTables extract_tables_from_objects(std::vector<CharObj> chars, std::vector<EdgeObj> edges,
                                       const PageGeometry& geom, const TableSettings& settings,
                                       const ArenaLookup& arena) {
  const TableFinder f =
      TableFinder::from_objects(std::move(chars), std::move(edges), geom, settings, arena);
  std::vector<Table> tables = f.find_tables();
  if (geom.force_crop) tables = crop_to_page(std::move(tables), geom.page_bbox);
  PageTables out;
  out.reserve(tables.size());
  // `chars` was moved from above, so the text has to come from f.chars().
  for (const Table& t : tables) out.push_back(t.extract(f.chars(), settings.text_settings, arena));
  return out;
}

}  // namespace finder
}  // namespace vostrel
