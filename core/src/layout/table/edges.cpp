/*
 * Produces edges from rectangles, point lists and words, and filters or clips existing ones. For
 * words, rows come from clusters of equal top, while columns come from clusters of left sides,
 * right sides and centres that compete for space: larger clusters go first and KeptBoxes refuses a
 * box overlapping one already kept. The surviving boxes are then drawn as edges stretched to a
 * common extent, so that they form a grid. Clustering works on pointers to the caller's words,
 * which must stay in place during the call.
 */
#include "layout/table/edges.h"

#include <algorithm>
#include <cmath>

#include "layout/table/clustering.h"
#include "layout/table/real_order.h"
#include "utils/plane.h"

namespace vostrel::edges {

namespace {

constexpr std::string_view kRectEdge = "rect_edge";
constexpr std::string_view kWordEdge = "word_edge";
// Words closer than this along the clustered axis line up.
constexpr double kWordAlignTolerance = 1.0;

EdgeObj horizontal(double x0, double x1, double y, std::string_view type) {
  return EdgeObj{x0, x1, y, y, x1 - x0, 0, Orientation::Horizontal, type};
}

EdgeObj vertical(double x, double top, double bottom, std::string_view type) {
  return EdgeObj{x, x, top, bottom, 0, bottom - top, Orientation::Vertical, type};
}

template <class KeyFn>
std::vector<std::vector<const WordObj*>> cluster_words(std::span<const WordObj* const> words,
                                                       KeyFn key) {
  // Passing false groups words by key wherever they stand in the input, so words of one column
  // need not be neighbours.
  return clustering::cluster_objects(words, key, kWordAlignTolerance, false);
}

std::vector<const WordObj*> pointers(std::span<const WordObj> words) {
  std::vector<const WordObj*> out;
  out.reserve(words.size());
  for (const WordObj& w : words) out.push_back(&w);
  return out;
}

// The boxes kept by condensing, in an R-tree so that a page of many columns
// does not compare every pair. The tree's inclusive test lets every real
// overlap through and bbox_overlap decides. A box with a side reversed (an
// all-NaN side folds to an infinity of the wrong sign) overlaps nothing, so
// it is neither looked up nor indexed.
class KeptBoxes {
 public:
  bool overlaps_any(const BBox& box) {
    if (overlaps_nothing(box)) return false;
    // The id handed back by the tree is the box's position in boxes_, which gives the exact test
    // its second box.
    return tree_.search(indexed(box), stack_, [&](std::size_t id) {
      return clustering::bbox_overlap(box, boxes_[id]).has_value();
    });
  }

  void add(const BBox& box) {
    // The insertion must precede push_back: boxes_.size() is then the index the box is about to
    // take. A box with a reversed side is left out of the tree but still kept in the list.
    if (!overlaps_nothing(box)) tree_.insert(boxes_.size(), indexed(box));
    boxes_.push_back(box);
  }

  // Moves the list out while the tree keeps its ids, so this has to be the last call on the
  // object.
  std::vector<BBox> take() { return std::move(boxes_); }

 private:
  static bool overlaps_nothing(const BBox& b) { return b.x0 > b.x1 || b.top > b.bottom; }
  static Box4 indexed(const BBox& b) { return {b.x0, b.top, b.x1, b.bottom}; }

  plane_detail::DynamicTree tree_;
  std::vector<BBox> boxes_;
  std::vector<std::size_t> stack_;
};

}  // namespace

std::vector<EdgeObj> rect_to_edges(const BBox& r) {
  return {horizontal(r.x0, r.x1, r.top, kRectEdge), horizontal(r.x0, r.x1, r.bottom, kRectEdge),
          vertical(r.x0, r.top, r.bottom, kRectEdge), vertical(r.x1, r.top, r.bottom, kRectEdge)};
}

// Links consecutive points only, so n points give n - 1 edges, and a closed outline must repeat
// its first point to get its closing side.
std::vector<EdgeObj> curve_to_edges(std::span<const Point> points, std::string_view object_type) {
  std::vector<EdgeObj> out;
  if (points.size() < 2) return out;
  out.reserve(points.size() - 1);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point a = points[i - 1];
    const Point b = points[i];
    std::optional<Orientation> orientation;
    // The x test comes first, so a segment whose two ends coincide counts as vertical.
    if (std::fabs(a.x - b.x) < kEpsilon) {
      orientation = Orientation::Vertical;
    } else if (std::fabs(a.y - b.y) < kEpsilon) {
      orientation = Orientation::Horizontal;
    }
    EdgeObj e;
    // Segments may run in either direction; taking the smaller and larger value puts the sides in
    // order.
    e.x0 = reals::min_num(a.x, b.x);
    e.x1 = reals::max_num(a.x, b.x);
    e.top = reals::min_num(a.y, b.y);
    e.bottom = reals::max_num(a.y, b.y);
    e.width = std::fabs(e.x1 - e.x0);
    e.height = std::fabs(e.bottom - e.top);
    e.orientation = orientation;
    e.object_type = object_type;
    out.push_back(e);
  }
  return out;
}

std::vector<EdgeObj> words_to_edges_h(std::span<const WordObj> words, std::size_t word_threshold) {
  const std::vector<const WordObj*> refs = pointers(words);
  std::vector<BBox> rows;
  for (const auto& cluster : cluster_words(refs, [](const WordObj* w) { return w->top; })) {
    if (cluster.size() >= word_threshold) rows.push_back(clustering::bbox_from_words(cluster));
  }
  std::vector<EdgeObj> out;
  if (rows.empty()) return out;
  // The outermost sides over all rows, so that every horizontal edge spans the same width.
  const double left = reals::fold_min(rows, [](const BBox& b) { return b.x0; });
  const double right = reals::fold_max(rows, [](const BBox& b) { return b.x1; });
  out.reserve(rows.size() * 2);
  for (const BBox& row : rows) {
    // Both sides of a row are drawn, so two rows give four edges.
    out.push_back(horizontal(left, right, row.top, kWordEdge));
    out.push_back(horizontal(left, right, row.bottom, kWordEdge));
  }
  return out;
}

std::vector<EdgeObj> words_to_edges_v(std::span<const WordObj> words, std::size_t word_threshold) {
  const std::vector<const WordObj*> refs = pointers(words);
  // Left sides, then right sides, then centres, each family in key order.
  std::vector<std::vector<const WordObj*>> candidates =
      cluster_words(refs, [](const WordObj* w) { return w->x0; });
  for (auto& c : cluster_words(refs, [](const WordObj* w) { return w->x1; }))
    candidates.push_back(std::move(c));
  for (auto& c : cluster_words(refs, [](const WordObj* w) { return (w->x0 + w->x1) * 0.5; }))
    candidates.push_back(std::move(c));
  // Larger clusters first; the stable sort keeps family and key order among equals.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });

  // Condense: a box is kept unless it overlaps one kept before it.
  KeptBoxes condensed;
  for (const auto& c : candidates) {
    // Clusters are sorted by size, so after the first one below the threshold the remaining ones
    // are skipped too.
    if (c.size() < word_threshold) continue;
    const BBox box = clustering::bbox_from_words(c);
    // Sharing a side counts as overlap. If a box spanning x 10-60 is kept, a smaller cluster's box
    // spanning 60-90 at the same height is dropped.
    if (!condensed.overlaps_any(box)) condensed.add(box);
  }
  std::vector<BBox> kept = condensed.take();
  std::vector<EdgeObj> out;
  if (kept.empty()) return out;

  // Condensing kept the boxes by cluster size; the edges are to come out from left to right.
  reals::stable_sort_by_key(kept, [](const BBox& b) { return b.x0; });
  const double right = reals::fold_max(kept, [](const BBox& b) { return b.x1; });
  const double top = reals::fold_min(kept, [](const BBox& b) { return b.top; });
  const double bottom = reals::fold_max(kept, [](const BBox& b) { return b.bottom; });
  out.reserve(kept.size() + 1);
  for (const BBox& b : kept) out.push_back(vertical(b.x0, top, bottom, kWordEdge));
  // Columns are marked by their left sides, so the last one needs a closing edge. Boxes spanning x
  // 10-40 and 50-90 give edges at 10, 50 and 90.
  out.push_back(vertical(right, top, bottom, kWordEdge));
  return out;
}

std::vector<EdgeObj> filter_edges(std::vector<EdgeObj> edges, std::optional<Orientation> orientation,
                                  std::optional<std::string_view> edge_type, double min_length) {
  std::erase_if(edges, [&](const EdgeObj& e) {
    if (edge_type && e.object_type != *edge_type) return true;
    // Asking for an orientation also removes edges that have none.
    if (orientation && e.orientation != orientation) return true;
    // An edge without orientation is measured by its width.
    const double length = e.orientation == Orientation::Vertical ? e.height : e.width;
    // The limit is inclusive, and the negated form also removes an edge whose length is NaN.
    return !(min_length <= length);
  });
  return edges;
}

// A vertical edge at x 5 from top 0 to 20, cropped to a box spanning 0-10 in x and 5-15 in y,
// becomes 5-15 with height 10. The overlap has zero width, which bbox_overlap accepts and
// bbox_overlap_strict would refuse. An edge meeting the crop in a single point yields nothing.
std::optional<EdgeObj> clip_edge_to_bbox(const EdgeObj& edge, const BBox& crop) {
  const std::optional<BBox> o =
      clustering::bbox_overlap(BBox{edge.x0, edge.top, edge.x1, edge.bottom}, crop);
  if (!o) return std::nullopt;
  // Starting from a copy carries over the orientation and object_type; the extents and lengths are
  // replaced together so that they agree.
  EdgeObj out = edge;
  out.x0 = o->x0;
  out.top = o->top;
  out.x1 = o->x1;
  out.bottom = o->bottom;
  out.width = o->x1 - o->x0;
  out.height = o->bottom - o->top;
  return out;
}

}  // namespace vostrel::edges
