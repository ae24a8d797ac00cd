// The boxes of all candidate lines in column form for the overlap scan of box
// building. Boxes are stored two per lane pair, with x1 and y1 negated so that
// the four overlap conditions become one greater-than test.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "layout/types/lt_component.h"
#include "utils/plane.h"

namespace vostrel {

struct RectSoA {
  using Pair = std::array<double, 2>;
  std::vector<Pair> x0;
  std::vector<Pair> y0;
  std::vector<Pair> x1;  // negated
  std::vector<Pair> y1;  // negated
  size_t len = 0;
  // From kIndexedFrom boxes on, a packed R-tree narrows each scan to the boxes
  // near q: box building would otherwise be quadratic in the page's lines.
  // Below that the plain scan costs less than building the tree.
  std::optional<plane_detail::PackedTree> index;

  static constexpr size_t kIndexedFrom = 128;

  static RectSoA from_bboxes(const std::vector<Box4>& boxes);

  // Positions, ascending, of the boxes that strictly overlap q:
  // b.x0 < q.x1, b.x1 > q.x0, b.y0 < q.y1 and b.y1 > q.y0.
  std::vector<size_t> overlap_simd(const Box4& q) const;
  // Same, into a caller's buffer (cleared first). With `limit`, the scan stops
  // once that many positions (the lowest ones) are found.
  void overlap_into(const Box4& q, std::vector<size_t>& out,
                    size_t limit = static_cast<size_t>(-1)) const;
  // Same, with the caller's room for the index's search, kept between calls.
  void overlap_into(const Box4& q, std::vector<size_t>& out, size_t limit,
                    std::vector<size_t>& search_room) const;

 private:
  // The plain scan from lane pair `from_pair` on, appending to `out`.
  void scan_from(size_t from_pair, const Box4& q, std::vector<size_t>& out, size_t limit) const;
  void scan_avx(const Box4& q, std::vector<size_t>& out, size_t limit) const;
};

}  // namespace vostrel
