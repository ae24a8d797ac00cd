#include "layout/table/table_objects.h"

#include <cmath>
#include <optional>
#include <span>
#include <variant>

#include "layout/table/clustering.h"
#include "layout/table/edges.h"

namespace vostrel::collector {

namespace {

// Boxes this close in every position need no cropping.
constexpr double kSameBoxTolerance = 1e-6;

class Collector {
 public:
  Collector(const PageGeometry& geom, std::vector<CharObj>& chars, std::vector<EdgeObj>& edges)
      : mb_(geom.mediabox),
        height_(geom.mediabox.y1 - geom.mediabox.y0),
        doctop_offset_(geom.initial_doctop),
        chars_(chars),
        edges_(edges) {
    if (!rects_equal(geom.page_bbox, geom.mediabox)) crop_ = geom.page_bbox;
  }

  // Figures are walked with an explicit stack: their nesting comes from the
  // file, so it is not bounded by anything here.
  void visit_all(const ArenaItemList& items) {
    struct Frame {
      const ArenaItemList* items;
      std::size_t next;
    };
    std::vector<Frame> stack{{&items, 0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.items->size()) {
        stack.pop_back();
        continue;
      }
      const ArenaItem& item = (*f.items)[f.next++];
      if (const auto* fig = item.get_if<ArenaFigure>()) {
        stack.push_back({&fig->items, 0});
      } else {
        visit(item);
      }
    }
  }

 private:
  // Arena y grows upward from the page box's lower left; the top-based y is
  // measured down from the media box's top. The order of operations is fixed.
  double to_x(double x) const { return x + mb_.x0; }
  double to_y(double y) const { return mb_.y0 + (height_ - y); }

  // The box of a segment or rectangle with its corners ordered; a NaN
  // comparison counts as out of order.
  BBox ordered_box(double ax, double ay, double bx, double by) const {
    const bool swap_x = !(ax <= bx);
    const bool swap_y = !(ay <= by);
    const double x0 = swap_x ? bx : ax, x1 = swap_x ? ax : bx;
    const double ymin = swap_y ? by : ay, ymax = swap_y ? ay : by;
    return BBox{to_x(x0), to_y(ymax), to_x(x1), to_y(ymin)};
  }

  void add_edge(const EdgeObj& e) {
    if (!crop_) {
      edges_.push_back(e);
    } else if (std::optional<EdgeObj> cut = edges::clip_edge_to_bbox(e, *crop_)) {
      edges_.push_back(*cut);
    }
  }

  void visit(const ArenaItem& item) {
    std::visit([this](const auto& v) { on(v); }, item.value);
  }

  void on(const ArenaChar& c) {
    BBox box{to_x(c.bbox[0]), to_y(c.bbox[3]), to_x(c.bbox[2]), to_y(c.bbox[1])};
    if (crop_) {
      const std::optional<BBox> cut = clustering::bbox_overlap(box, *crop_);
      if (!cut) return;
      box = *cut;
    }
    CharObj out;
    out.text = c.text;
    out.x0 = box.x0;
    out.x1 = box.x1;
    out.top = box.top;
    out.bottom = box.bottom;
    out.doctop = box.top + doctop_offset_;
    out.width = box.x1 - box.x0;
    out.height = box.bottom - box.top;
    out.size = c.size;
    out.upright = c.upright;
    chars_.push_back(out);
  }

  void on(const ArenaLine& l) {
    const BBox box = ordered_box(l.p0[0], l.p0[1], l.p1[0], l.p1[1]);
    // Decided before cropping: anything not exactly level, slanted lines
    // included, counts as vertical.
    const Orientation o =
        box.top == box.bottom ? Orientation::Horizontal : Orientation::Vertical;
    add_edge(EdgeObj{box.x0, box.x1, box.top, box.bottom, box.x1 - box.x0, box.bottom - box.top, o,
                     "line"});
  }

  void on(const ArenaRect& r) {
    const BBox box = ordered_box(r.bbox[0], r.bbox[1], r.bbox[2], r.bbox[3]);
    for (const EdgeObj& e : edges::rect_to_edges(box)) add_edge(e);
  }

  void on(const ArenaCurve& c) {
    std::vector<Point> pts;
    pts.reserve(c.pts.size());
    for (const ArenaPoint& p : c.pts) pts.push_back(Point{to_x(p[0]), to_y(p[1])});
    for (const EdgeObj& e : edges::curve_to_edges(pts, "curve_edge")) add_edge(e);
  }

  void on(const ArenaImage&) {}
  void on(const ArenaFigure&) {}  // walked by visit_all

  Rect mb_;
  double height_;
  double doctop_offset_;
  std::optional<BBox> crop_;
  std::vector<CharObj>& chars_;
  std::vector<EdgeObj>& edges_;
};

}  // namespace

bool rects_equal(const BBox& a, const Rect& b) {
  return std::fabs(a.x0 - b.x0) < kSameBoxTolerance && std::fabs(a.top - b.y0) < kSameBoxTolerance &&
         std::fabs(a.x1 - b.x1) < kSameBoxTolerance && std::fabs(a.bottom - b.y1) < kSameBoxTolerance;
}

std::pair<std::vector<CharObj>, std::vector<EdgeObj>> collect_table_objects_from_arena(
    const ArenaPage& page, const PageGeometry& geom) {
  std::pair<std::vector<CharObj>, std::vector<EdgeObj>> out;
  Collector(geom, out.first, out.second).visit_all(page.items);
  return out;
}

}  // namespace vostrel::collector
