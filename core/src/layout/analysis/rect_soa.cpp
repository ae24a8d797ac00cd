#include "layout/analysis/rect_soa.h"

#include <algorithm>

namespace vostrel {

RectSoA RectSoA::from_bboxes(const std::vector<Box4>& boxes) {
  RectSoA s;
  s.len = boxes.size();
  const size_t pairs = (s.len + 1) / 2;
  s.x0.assign(pairs, {0, 0});
  s.y0.assign(pairs, {0, 0});
  s.x1.assign(pairs, {0, 0});
  s.y1.assign(pairs, {0, 0});
  for (size_t i = 0; i < s.len; ++i) {
    const Box4& b = boxes[i];
    s.x0[i / 2][i % 2] = b[0];
    s.y0[i / 2][i % 2] = b[1];
    s.x1[i / 2][i % 2] = -b[2];
    s.y1[i / 2][i % 2] = -b[3];
  }
  if (s.len >= kIndexedFrom) s.index = plane_detail::PackedTree::build(boxes);
  return s;
}

void RectSoA::overlap_into(const Box4& q, std::vector<size_t>& out, size_t limit) const {
  out.clear();
  // b.x0 < q.x1  <=>  q.x1 > b.x0;  b.x1 > q.x0  <=>  -q.x0 > -b.x1; likewise on y.
  const double qx1 = q[2], qy1 = q[3], nqx0 = -q[0], nqy0 = -q[1];
  auto hit_at = [&](size_t pos) {
    const size_t k = pos / 2, lane = pos % 2;
    return qx1 > x0[k][lane] && nqx0 > x1[k][lane] && qy1 > y0[k][lane] && nqy0 > y1[k][lane];
  };
  if (index) {
    // The tree's test keeps every box the exact test accepts (NaN never
    // excludes), so filtering its candidates gives the scan's positions. The
    // tree finds them in no useful order: when far more than `limit` boxes
    // overlap q, the scan below, which stops at the lowest ones, is cheaper.
    const size_t budget = limit > len / 4 ? len : limit * 4;
    std::vector<size_t> stack;
    const bool crowded = index->search(q, stack, [&](size_t pos) {
      if (hit_at(pos)) out.push_back(pos);
      return out.size() > budget;
    });
    if (!crowded) {
      if (out.size() > limit) {
        std::nth_element(out.begin(), out.begin() + static_cast<ptrdiff_t>(limit), out.end());
        out.resize(limit);
      }
      std::sort(out.begin(), out.end());
      return;
    }
    out.clear();
  }
  const size_t pairs = x0.size();
  for (size_t k = 0; k < pairs; ++k) {
    for (size_t lane = 0; lane < 2; ++lane) {
      const bool hit = qx1 > x0[k][lane] && nqx0 > x1[k][lane] && qy1 > y0[k][lane] &&
                       nqy0 > y1[k][lane];
      const size_t pos = 2 * k + lane;
      if (hit && pos < len) {
        out.push_back(pos);
        if (out.size() >= limit) return;
      }
    }
  }
}

std::vector<size_t> RectSoA::overlap_simd(const Box4& q) const {
  std::vector<size_t> out;
  overlap_into(q, out);
  return out;
}

}  // namespace vostrel
