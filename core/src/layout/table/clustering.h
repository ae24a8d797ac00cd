// One-dimensional clustering by single-linkage chaining of sorted values, and
// the small box operations table extraction shares. Every key is a real;
// sorts put NaN keys last, and equal keys (with -0.0 == +0.0 and every NaN
// one key) always share a cluster.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/char_obj.h"
#include "layout/table/key_f64.h"
#include "layout/table/word_obj.h"

namespace vostrel::clustering {

using ClusterDict = std::unordered_map<KeyF64, std::size_t, KeyF64Hash>;

// The sorted values cut wherever a value exceeds the previous one by more
// than `tolerance`. A tolerance of 0 gives one cluster per value, and so, in
// effect, does a negative or NaN one.
std::vector<std::vector<double>> cluster_list(std::vector<double> xs, double tolerance);

// Each distinct value mapped to the index of its cluster, counted from 0 in
// ascending order.
ClusterDict make_cluster_dict(std::vector<double> values, double tolerance);

// The clusters of `keys`, as lists of positions into `keys`. Without
// `preserve_order` the clusters come in ascending key order, each with its
// positions ascending; with it, positions stay in input order and a new
// cluster starts wherever the cluster changes from one position to the next.
std::vector<std::vector<std::size_t>> cluster_positions(std::span<const double> keys,
                                                        double tolerance, bool preserve_order);

// Copies of `xs` clustered by `key_fn` (a pure function object -> real), as
// cluster_positions orders them.
template <class T, class KeyFn>
std::vector<std::vector<T>> cluster_objects(std::span<const T> xs, KeyFn&& key_fn, double tolerance,
                                            bool preserve_order) {
  std::vector<double> keys;
  keys.reserve(xs.size());
  for (const T& x : xs) keys.push_back(static_cast<double>(key_fn(x)));
  std::vector<std::vector<T>> out;
  for (const auto& positions : cluster_positions(keys, tolerance, preserve_order)) {
    std::vector<T>& cluster = out.emplace_back();
    cluster.reserve(positions.size());
    for (std::size_t p : positions) cluster.push_back(xs[p]);
  }
  return out;
}

// The common part of two boxes when it has no negative side and a positive
// width or height (so sharing a side of positive length counts, meeting at a
// corner does not). minNum/maxNum: a NaN side gives way to the other box's.
std::optional<BBox> bbox_overlap(const BBox& a, const BBox& b);

// Whether the overlap exists with positive width and positive height.
bool bbox_overlap_strict(const BBox& a, const BBox& b);

// The union box (minNum/maxNum folds); empty input gives (+inf, +inf, -inf, -inf).
BBox bbox_from_words(std::span<const WordObj> words);
BBox bbox_from_words(std::span<const WordObj* const> words);
BBox bbox_from_chars(std::span<const CharObj* const> chars);

}  // namespace vostrel::clustering
