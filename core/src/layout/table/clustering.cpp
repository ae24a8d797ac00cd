/*
 * Groups numbers that lie close together and computes unions and overlaps of boxes.
 * cluster_positions sends its keys through make_cluster_dict, which sorts them, drops duplicates
 * and numbers the clusters cut by cluster_list; each key is then looked up to find its cluster, so
 * positions are grouped without moving the keys. The box functions lean on the folds and
 * comparisons of real_order, which settle how NaN sides behave.
 */
#include "layout/table/clustering.h"

#include <algorithm>
#include <numeric>

#include "layout/table/real_order.h"

namespace vostrel::clustering {

namespace {

double ident(double v) { return v; }

template <class Range, class Get>
BBox union_box(const Range& objs, Get get) {
  // The order follows the fields of BBox: x0, top, x1, bottom. `get` turns an element into an
  // object with those sides, so one body serves values and pointers.
  return BBox{reals::fold_min(objs, [&](const auto& o) { return get(o).x0; }),
              reals::fold_min(objs, [&](const auto& o) { return get(o).top; }),
              reals::fold_max(objs, [&](const auto& o) { return get(o).x1; }),
              reals::fold_max(objs, [&](const auto& o) { return get(o).bottom; })};
}

}  // namespace

std::vector<std::vector<double>> cluster_list(std::vector<double> xs, double tolerance) {
  std::vector<std::vector<double>> out;
  if (xs.size() < 2) {
    for (double v : xs) out.push_back({v});
    return out;
  }
  reals::stable_sort_by_key(xs, ident);
  // Equal values get separate clusters here; make_cluster_dict removes duplicates beforehand so
  // that equal keys stay together.
  if (tolerance == 0.0) {
    out.reserve(xs.size());
    for (double v : xs) out.push_back({v});
    return out;
  }
  // Chained from the previous value, not from the cluster's first.
  out.push_back({xs[0]});
  double last = xs[0];
  for (std::size_t i = 1; i < xs.size(); ++i) {
    const double v = xs[i];
    // With tolerance 1, the values 0, 0.8 and 1.6 form one cluster although its ends are 1.6
    // apart. A NaN on either side fails the test and starts a new cluster.
    if (v <= last + tolerance) {
      out.back().push_back(v);
    } else {
      out.push_back({v});
    }
    last = v;
  }
  return out;
}

ClusterDict make_cluster_dict(std::vector<double> values, double tolerance) {
  if (values.size() >= 2) reals::stable_sort_by_key(values, ident);
  // Exact duplicates go (the first of a run stays). NaNs and equal
  // infinities differ by NaN, so they all stay.
  std::vector<double> distinct;
  distinct.reserve(values.size());
  for (double v : values) {
    if (!distinct.empty() && v - distinct.back() == 0.0) continue;
    distinct.push_back(v);
  }
  ClusterDict dict;
  dict.reserve(distinct.size());
  const auto clusters = cluster_list(std::move(distinct), tolerance);
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    // Repeated NaNs or infinities therefore share the last index given to them, and earlier
    // indexes may stay unused. cluster_positions only compares indexes, so gaps do no harm.
    for (double v : clusters[i]) dict[KeyF64(v)] = i;  // a later equal key wins
  }
  return dict;
}

std::vector<std::vector<std::size_t>> cluster_positions(std::span<const double> keys,
                                                        double tolerance, bool preserve_order) {
  const ClusterDict dict = make_cluster_dict(std::vector<double>(keys.begin(), keys.end()), tolerance);
  std::vector<std::size_t> ids(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto it = dict.find(KeyF64(keys[i]));
    ids[i] = it == dict.end() ? 0 : it->second;
  }
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!preserve_order) {
    // Keys 5, 1, 5 with tolerance 0 get ids 1, 0, 1: sorted, the result is {1}, {0, 2}; in input
    // order it is {0}, {1}, {2}. Stability keeps positions ascending within a cluster.
    std::stable_sort(order.begin(), order.end(),
                     [&ids](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
  }
  std::vector<std::vector<std::size_t>> out;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || ids[order[k]] != ids[order[k - 1]]) out.emplace_back();
    out.back().push_back(order[k]);
  }
  return out;
}

std::optional<BBox> bbox_overlap(const BBox& a, const BBox& b) {
  const double left = reals::max_num(a.x0, b.x0);
  const double right = reals::min_num(a.x1, b.x1);
  const double top = reals::max_num(a.top, b.top);
  const double bottom = reals::min_num(a.bottom, b.bottom);
  const double w = right - left;
  const double h = bottom - top;
  // A NaN width or height fails these comparisons, so no box is returned.
  if (h >= 0 && w >= 0 && w + h > 0) return BBox{left, top, right, bottom};
  return std::nullopt;
}

bool bbox_overlap_strict(const BBox& a, const BBox& b) {
  const std::optional<BBox> o = bbox_overlap(a, b);
  return o && o->x1 > o->x0 && o->bottom > o->top;
}

BBox bbox_from_words(std::span<const WordObj> words) {
  return union_box(words, [](const WordObj& w) -> const WordObj& { return w; });
}

BBox bbox_from_words(std::span<const WordObj* const> words) {
  return union_box(words, [](const WordObj* w) -> const WordObj& { return *w; });
}

BBox bbox_from_chars(std::span<const CharObj* const> chars) {
  return union_box(chars, [](const CharObj* c) -> const CharObj& { return *c; });
}

}  // namespace vostrel::clustering
