#include "layout/analysis/rect_soa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VOSTREL_RECT_SOA_X86 1
#endif

#include <algorithm>

#include "utils/cpu_features.h"

namespace vostrel {

#ifdef VOSTREL_RECT_SOA_X86
namespace {
const bool kHaveAvx = cpu_features().avx;
}  // namespace
#endif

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
  std::vector<size_t> search_room;
  overlap_into(q, out, limit, search_room);
}

void RectSoA::overlap_into(const Box4& q, std::vector<size_t>& out, size_t limit,
                           std::vector<size_t>& search_room) const {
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
    const bool crowded = index->search(q, search_room, [&](size_t pos) {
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
#ifdef VOSTREL_RECT_SOA_X86
  if (kHaveAvx) {
    scan_avx(q, out, limit);
    return;
  }
#endif
  scan_from(0, q, out, limit);
}

void RectSoA::scan_from(size_t from_pair, const Box4& q, std::vector<size_t>& out,
                        size_t limit) const {
  const double qx1 = q[2], qy1 = q[3], nqx0 = -q[0], nqy0 = -q[1];
  const size_t pairs = x0.size();
  for (size_t k = from_pair; k < pairs; ++k) {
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

#ifdef VOSTREL_RECT_SOA_X86
// Four boxes a step (two lane pairs); most steps find none. The comparisons
// are the scalar ones, NaN failing them alike.
[[gnu::target("avx")]] void RectSoA::scan_avx(const Box4& q, std::vector<size_t>& out,
                                              size_t limit) const {
  const __m256d qx1 = _mm256_set1_pd(q[2]), qy1 = _mm256_set1_pd(q[3]);
  const __m256d nqx0 = _mm256_set1_pd(-q[0]), nqy0 = _mm256_set1_pd(-q[1]);
  const size_t pairs = x0.size();
  size_t k = 0;
  for (; k + 2 <= pairs; k += 2) {
    __m256d hit = _mm256_cmp_pd(qx1, _mm256_loadu_pd(x0[k].data()), _CMP_GT_OQ);
    hit = _mm256_and_pd(hit, _mm256_cmp_pd(nqx0, _mm256_loadu_pd(x1[k].data()), _CMP_GT_OQ));
    hit = _mm256_and_pd(hit, _mm256_cmp_pd(qy1, _mm256_loadu_pd(y0[k].data()), _CMP_GT_OQ));
    hit = _mm256_and_pd(hit, _mm256_cmp_pd(nqy0, _mm256_loadu_pd(y1[k].data()), _CMP_GT_OQ));
    for (int bits = _mm256_movemask_pd(hit); bits != 0; bits &= bits - 1) {
      const size_t pos = 2 * k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
      if (pos >= len) return;
      out.push_back(pos);
      if (out.size() >= limit) return;
    }
  }
  scan_from(k, q, out, limit);
}
#endif

std::vector<size_t> RectSoA::overlap_simd(const Box4& q) const {
  std::vector<size_t> out;
  overlap_into(q, out);
  return out;
}

}  // namespace vostrel
