// Plane<Item>: a spatial index of boxed items, numbered in the order they are
// added, removable, and found by box. A query reports the live items whose box
// overlaps the query box with positive area (touching does not count).
//
// Two trees hold the items: a packed static R-tree built once from the first
// bulk load into a plane that never held an item, and a dynamic R-tree that
// receives every later item. Removal is a per-item flag; only the dynamic tree
// drops removed entries.
//
// Item is any type whose box is reachable as `item.bbox()` or as a data member
// `item.bbox`, convertible to four reals (x0, y0, x1, y1). `remove` also needs
// `item == item`.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace vostrel {

using Box4 = std::array<double, 4>;

namespace plane_detail {

inline constexpr size_t kNodeSize = 16;
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bounds of tree nodes propagate NaN, so that an item with a NaN coordinate
// is never pruned away by an ancestor's box.
inline double nan_min(double a, double b) {
  return (std::isnan(a) || std::isnan(b)) ? kNaN : std::min(a, b);
}
inline double nan_max(double a, double b) {
  return (std::isnan(a) || std::isnan(b)) ? kNaN : std::max(a, b);
}
inline Box4 nan_union(const Box4& a, const Box4& b) {
  return {nan_min(a[0], b[0]), nan_min(a[1], b[1]), nan_max(a[2], b[2]), nan_max(a[3], b[3])};
}
inline constexpr Box4 kEmptyBounds = {std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()};

// The tree test: boxes intersect, touching included; a NaN never excludes.
inline bool intersects_inclusive(const Box4& q, const Box4& e) {
  return !(q[2] < e[0] || q[3] < e[1] || q[0] > e[2] || q[1] > e[3]);
}

// The reporting test: positive-area overlap; a NaN never excludes.
inline bool overlaps(const Box4& b, const Box4& q) {
  return !(b[2] <= q[0] || b[0] >= q[2] || b[3] <= q[1] || b[1] >= q[3]);
}

// The rectangle spanned by the two corners.
inline Box4 envelope(const Box4& b) {
  return {nan_min(b[0], b[2]), nan_min(b[1], b[3]), nan_max(b[0], b[2]), nan_max(b[1], b[3])};
}

inline double area_of(const Box4& b) { return (b[2] - b[0]) * (b[3] - b[1]); }

// Position of a point on a Hilbert curve over a 65536 x 65536 grid.
inline uint32_t hilbert(uint32_t x, uint32_t y) {
  uint32_t a = x ^ y;
  uint32_t b = 0xFFFF ^ a;
  uint32_t c = 0xFFFF ^ (x | y);
  uint32_t d = x & (y ^ 0xFFFF);
  uint32_t A = a | (b >> 1);
  uint32_t B = (a >> 1) ^ a;
  uint32_t C = ((c >> 1) ^ (b & (d >> 1))) ^ c;
  uint32_t D = ((a & (c >> 1)) ^ (d >> 1)) ^ d;
  a = A; b = B; c = C; d = D;
  A = (a & (a >> 2)) ^ (b & (b >> 2));
  B = (a & (b >> 2)) ^ (b & ((a ^ b) >> 2));
  C ^= (a & (c >> 2)) ^ (b & (d >> 2));
  D ^= (b & (c >> 2)) ^ ((a ^ b) & (d >> 2));
  a = A; b = B; c = C; d = D;
  A = (a & (a >> 4)) ^ (b & (b >> 4));
  B = (a & (b >> 4)) ^ (b & ((a ^ b) >> 4));
  C ^= (a & (c >> 4)) ^ (b & (d >> 4));
  D ^= (b & (c >> 4)) ^ ((a ^ b) & (d >> 4));
  a = A; b = B; c = C; d = D;
  C ^= (a & (c >> 8)) ^ (b & (d >> 8));
  D ^= (b & (c >> 8)) ^ ((a ^ b) & (d >> 8));
  a = C ^ (C >> 1);
  b = D ^ (D >> 1);
  uint32_t i0 = x ^ y;
  uint32_t i1 = b | (0xFFFF ^ (i0 | a));
  i0 = (i0 | (i0 << 8)) & 0x00FF00FF;
  i0 = (i0 | (i0 << 4)) & 0x0F0F0F0F;
  i0 = (i0 | (i0 << 2)) & 0x33333333;
  i0 = (i0 | (i0 << 1)) & 0x55555555;
  i1 = (i1 | (i1 << 8)) & 0x00FF00FF;
  i1 = (i1 | (i1 << 4)) & 0x0F0F0F0F;
  i1 = (i1 | (i1 << 2)) & 0x33333333;
  i1 = (i1 | (i1 << 1)) & 0x55555555;
  return (i1 << 1) | i0;
}

// A grid coordinate in 0..65535; NaN and out-of-range values saturate.
inline uint32_t grid(double v, double lo, double span) {
  if (!(span > 0)) return 0;
  const double t = std::floor(65535.0 * (v - lo) / span);
  if (!(t > 0)) return 0;
  if (t >= 65535.0) return 65535;
  return static_cast<uint32_t>(t);
}

// Packed static R-tree: every entry's box in one array of 4 reals, the leaf
// level first and the root last; `level_bounds` records where each level ends
// (in reals). A leaf entry's index is an item id; an internal entry's index is
// the position of its first child entry.
struct PackedTree {
  std::vector<double> boxes;
  std::vector<size_t> indices;
  std::vector<size_t> level_bounds;
  size_t num_items = 0;
  // Per entry: items below it not removed yet. Searches skip entries with
  // none, so a tree whose items are mostly gone is not walked through them.
  std::vector<uint32_t> live;
  // Per item: its position in the leaf level.
  std::vector<uint32_t> leaf_pos;

  size_t num_nodes() const { return indices.size(); }

  static PackedTree build(const std::vector<Box4>& items) {
    PackedTree t;
    const size_t n = items.size();
    t.num_items = n;
    size_t count = n;
    size_t total = n;
    t.level_bounds.push_back(n * 4);
    while (count > 1) {
      count = (count + kNodeSize - 1) / kNodeSize;
      total += count;
      t.level_bounds.push_back(total * 4);
    }
    t.boxes.resize(total * 4);
    t.indices.resize(total);
    t.live.assign(total, 0);
    t.leaf_pos.assign(n, 0);

    Box4 all = kEmptyBounds;
    for (const auto& b : items) {
      const Box4 e = envelope(b);
      for (int k = 0; k < 2; ++k) {
        if (!std::isnan(e[k])) all[k] = std::min(all[k], e[k]);
        if (!std::isnan(e[k + 2])) all[k + 2] = std::max(all[k + 2], e[k + 2]);
      }
    }
    std::vector<uint32_t> hv(n);
    for (size_t i = 0; i < n; ++i) {
      const Box4 e = envelope(items[i]);
      hv[i] = hilbert(grid((e[0] + e[2]) * 0.5, all[0], all[2] - all[0]),
                      grid((e[1] + e[3]) * 0.5, all[1], all[3] - all[1]));
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&hv](size_t a, size_t b) { return hv[a] < hv[b]; });
    for (size_t k = 0; k < n; ++k) {
      const Box4 e = envelope(items[order[k]]);
      std::copy(e.begin(), e.end(), t.boxes.begin() + static_cast<ptrdiff_t>(4 * k));
      t.indices[k] = order[k];
      t.live[k] = 1;
      t.leaf_pos[order[k]] = static_cast<uint32_t>(k);
    }
    // Parent levels: one entry per run of kNodeSize entries of the level below.
    size_t pos = n;
    size_t level_start = 0;
    for (size_t lv = 0; lv + 1 < t.level_bounds.size(); ++lv) {
      const size_t level_end = t.level_bounds[lv] / 4;
      for (size_t i = level_start; i < level_end; i += kNodeSize) {
        Box4 nb = {t.boxes[4 * i], t.boxes[4 * i + 1], t.boxes[4 * i + 2], t.boxes[4 * i + 3]};
        const size_t stop = std::min(i + kNodeSize, level_end);
        for (size_t j = i + 1; j < stop; ++j) {
          nb = nan_union(nb, {t.boxes[4 * j], t.boxes[4 * j + 1], t.boxes[4 * j + 2],
                              t.boxes[4 * j + 3]});
        }
        std::copy(nb.begin(), nb.end(), t.boxes.begin() + static_cast<ptrdiff_t>(4 * pos));
        t.indices[pos] = 4 * i;
        // The level below is complete: its counts are final.
        uint32_t live = 0;
        for (size_t j = i; j < stop; ++j) live += t.live[j];
        t.live[pos] = live;
        ++pos;
      }
      level_start = level_end;
    }
    return t;
  }

  // Counts item `id` out of every entry above it.
  void remove(size_t id) {
    if (id >= leaf_pos.size()) return;
    size_t p = leaf_pos[id];
    if (live[p] == 0) return;
    size_t level_start = 0;
    for (size_t lv = 0;; ++lv) {
      --live[p];
      if (lv + 1 >= level_bounds.size()) return;
      const size_t level_end = level_bounds[lv] / 4;
      p = level_end + (p - level_start) / kNodeSize;
      level_start = level_end;
    }
  }

  Box4 box_at(size_t pos) const {
    return {boxes[pos], boxes[pos + 1], boxes[pos + 2], boxes[pos + 3]};
  }

  // Depth-first walk; `visit(id)` returns true to stop. Returns whether it stopped.
  template <class Visit>
  bool search(const Box4& q, std::vector<size_t>& stack, Visit&& visit) const {
    if (boxes.empty()) return false;
    stack.clear();
    size_t node = boxes.size() - 4;
    for (;;) {
      const size_t level_end =
          *std::upper_bound(level_bounds.begin(), level_bounds.end(), node);
      const size_t end = std::min(node + 4 * kNodeSize, level_end);
      for (size_t pos = node; pos < end; pos += 4) {
        if (live[pos >> 2] == 0 || !intersects_inclusive(q, box_at(pos))) continue;
        const size_t index = indices[pos >> 2];
        if (node >= 4 * num_items) {
          stack.push_back(index);
        } else if (visit(index)) {
          return true;
        }
      }
      if (stack.empty()) return false;
      node = stack.back();
      stack.pop_back();
    }
  }
};

// Dynamic R-tree over (id, box) entries: least-enlargement insertion, median
// splits of over-full nodes, removal by id through a per-id leaf table.
class DynamicTree {
 public:
  bool empty() const { return size_ == 0; }

  void insert(size_t id, const Box4& box) {
    const Box4 env = envelope(box);
    if (nodes_.empty()) {
      nodes_.push_back(Node{true, {}, {}, kEmptyBounds, std::nullopt});
      root_ = 0;
    }
    size_t cur = root_;
    while (!nodes_[cur].leaf) {
      nodes_[cur].bounds = grow(nodes_[cur], env);
      cur = choose_child(cur, env);
    }
    Node& leaf = nodes_[cur];
    leaf.bounds = grow(leaf, env);
    leaf.boxes.push_back(env);
    leaf.ids.push_back(id);
    if (leaf_of_.size() <= id) leaf_of_.resize(id + 1, kNone);
    leaf_of_[id] = cur;
    ++size_;
    size_t n = cur;
    while (nodes_[n].ids.size() > kNodeSize) n = split(n);
  }

  // Removes the entry of `id`; false when the tree does not hold it.
  bool remove(size_t id) {
    if (id >= leaf_of_.size() || leaf_of_[id] == kNone) return false;
    Node& leaf = nodes_[leaf_of_[id]];
    auto it = std::find(leaf.ids.begin(), leaf.ids.end(), id);
    if (it == leaf.ids.end()) return false;
    const auto k = it - leaf.ids.begin();
    leaf.ids.erase(it);
    leaf.boxes.erase(leaf.boxes.begin() + k);
    leaf_of_[id] = kNone;
    --size_;
    // Bounds are left as they were: looser bounds only cost a little pruning.
    return true;
  }

  // Visits (id) of every entry whose envelope intersects q inclusively;
  // `visit` returns true to stop. Returns whether it stopped.
  template <class Visit>
  bool search(const Box4& q, std::vector<size_t>& stack, Visit&& visit) const {
    if (size_ == 0) return false;
    const Box4 qe = envelope(q);
    if (!intersects_inclusive(qe, nodes_[root_].bounds)) return false;
    stack.clear();
    stack.push_back(root_);
    while (!stack.empty()) {
      const Node& n = nodes_[stack.back()];
      stack.pop_back();
      for (size_t k = 0; k < n.ids.size(); ++k) {
        if (!intersects_inclusive(qe, n.boxes[k])) continue;
        if (n.leaf) {
          if (visit(n.ids[k])) return true;
        } else {
          stack.push_back(n.ids[k]);
        }
      }
    }
    return false;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  struct Node {
    bool leaf;
    std::vector<Box4> boxes;  // entry boxes (children's bounds for inner nodes)
    std::vector<size_t> ids;  // item ids, or child node indices
    Box4 bounds;
    std::optional<size_t> parent;
  };

  static Box4 grow(const Node& n, const Box4& env) {
    return n.ids.empty() ? env : nan_union(n.bounds, env);
  }

  // The child needing the least enlargement, then the smaller one.
  size_t choose_child(size_t cur, const Box4& env) {
    const Node& n = nodes_[cur];
    constexpr double kInf = std::numeric_limits<double>::infinity();
    size_t best = 0;
    double best_grow = kInf;
    double best_area = kInf;
    for (size_t k = 0; k < n.ids.size(); ++k) {
      double area = area_of(n.boxes[k]);
      double g = area_of(nan_union(n.boxes[k], env)) - area;
      if (std::isnan(area)) area = kInf;
      if (std::isnan(g)) g = kInf;
      if (k == 0 || g < best_grow || (g == best_grow && area < best_area)) {
        best = k;
        best_grow = g;
        best_area = area;
      }
    }
    // Keep the parent's entry box for this child in step.
    nodes_[cur].boxes[best] = nan_union(nodes_[cur].boxes[best], env);
    return nodes_[cur].ids[best];
  }

  static Box4 bounds_of(const std::vector<Box4>& boxes) {
    Box4 b = boxes.front();
    for (size_t k = 1; k < boxes.size(); ++k) b = nan_union(b, boxes[k]);
    return b;
  }

  // Splits node n in two along the longer side of its bounds; returns the
  // parent, which may now be over-full itself.
  size_t split(size_t n) {
    Node& node = nodes_[n];
    const Box4 b = node.bounds;
    const bool on_x = !((b[3] - b[1]) > (b[2] - b[0]));
    std::vector<size_t> order(node.ids.size());
    std::iota(order.begin(), order.end(), size_t{0});
    auto centre = [&node, on_x](size_t k) {
      const Box4& e = node.boxes[k];
      const double c = on_x ? e[0] + e[2] : e[1] + e[3];
      return std::isnan(c) ? std::numeric_limits<double>::infinity() : c;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&centre](size_t x, size_t y) { return centre(x) < centre(y); });
    const size_t mid = order.size() / 2;
    Node right{node.leaf, {}, {}, kEmptyBounds, node.parent};
    std::vector<Box4> lb;
    std::vector<size_t> li;
    for (size_t k = 0; k < order.size(); ++k) {
      auto& boxes = k < mid ? lb : right.boxes;
      auto& ids = k < mid ? li : right.ids;
      boxes.push_back(node.boxes[order[k]]);
      ids.push_back(node.ids[order[k]]);
    }
    node.boxes = std::move(lb);
    node.ids = std::move(li);
    node.bounds = bounds_of(node.boxes);
    right.bounds = bounds_of(right.boxes);
    const size_t r = nodes_.size();
    nodes_.push_back(std::move(right));
    relink(n);
    relink(r);

    std::optional<size_t> parent = nodes_[n].parent;
    if (!parent) {
      Node top{false, {nodes_[n].bounds, nodes_[r].bounds}, {n, r},
               nan_union(nodes_[n].bounds, nodes_[r].bounds), std::nullopt};
      nodes_.push_back(std::move(top));
      root_ = nodes_.size() - 1;
      nodes_[n].parent = root_;
      nodes_[r].parent = root_;
      return root_;
    }
    Node& p = nodes_[*parent];
    for (size_t k = 0; k < p.ids.size(); ++k) {
      if (p.ids[k] == n) p.boxes[k] = nodes_[n].bounds;
    }
    p.boxes.push_back(nodes_[r].bounds);
    p.ids.push_back(r);
    nodes_[r].parent = *parent;
    return *parent;
  }

  // Points the children (or the entries' leaf table) of node n back at it.
  void relink(size_t n) {
    const Node& node = nodes_[n];
    for (size_t id : node.ids) {
      if (node.leaf) {
        leaf_of_[id] = n;
      } else {
        nodes_[id].parent = n;
      }
    }
  }

  std::vector<Node> nodes_;
  size_t root_ = 0;
  size_t size_ = 0;
  std::vector<size_t> leaf_of_;
};

template <class T>
Box4 item_box(const T& item) {
  if constexpr (requires { item.bbox(); }) {
    const auto b = item.bbox();
    return {b[0], b[1], b[2], b[3]};
  } else {
    const auto& b = item.bbox;
    return {b[0], b[1], b[2], b[3]};
  }
}

}  // namespace plane_detail

template <class Item>
class Plane {
 public:
  // The box and grid size are accepted for compatibility and have no effect.
  Plane() = default;
  Plane(const Box4& /*bbox*/, int32_t /*gridsize*/) {}

  void add(Item obj) {
    const size_t id = seq_.size();
    const Box4 box = plane_detail::item_box(obj);
    push(std::move(obj), box);
    dynamic_.insert(id, box);
  }

  template <class Range>
  void extend(Range&& objs) {
    const size_t start = seq_.size();
    for (auto&& obj : objs) {
      const Box4 box = plane_detail::item_box(obj);
      push(Item(std::forward<decltype(obj)>(obj)), box);
    }
    if (seq_.size() == start) return;  // an empty load does not use up the static build
    if (start == 0 && !static_built_ && dynamic_.empty()) {
      static_ = plane_detail::PackedTree::build(bboxes_);
      static_count_ = seq_.size();
      static_built_ = true;
      static_search_stack_.clear();
      static_search_stack_.reserve(static_.num_nodes());
      return;
    }
    for (size_t id = start; id < seq_.size(); ++id) dynamic_.insert(id, bboxes_[id]);
  }

  // Removes the first live item equal to obj.
  bool remove(const Item& obj) {
    for (size_t id = 0; id < seq_.size(); ++id) {
      if (alive_[id] && seq_[id] == obj) return remove_by_id(id);
    }
    return false;
  }

  bool remove_by_id(size_t id) {
    if (id >= seq_.size()) return false;
    if (alive_[id]) {
      alive_[id] = 0;
      if (alive_count_ > 0) --alive_count_;
    }
    if (id < static_count_) {
      static_.remove(id);
      return true;
    }
    // Found by id, not by box: an item whose box holds NaN is still found.
    return dynamic_.remove(id);
  }

  std::vector<std::pair<size_t, const Item*>> find_with_indices(const Box4& q) const {
    std::vector<std::pair<size_t, const Item*>> out;
    std::vector<size_t> stack;
    auto keep = [&](size_t id) {
      if (alive_[id] && plane_detail::overlaps(bboxes_[id], q)) out.emplace_back(id, &seq_[id]);
      return false;
    };
    if (static_built_) {
      static_.search(q, stack, [&](size_t id) { return id < static_count_ && keep(id); });
    }
    dynamic_.search(q, stack, [&](size_t id) { return id < alive_.size() && keep(id); });
    return out;
  }

  std::vector<const Item*> find(const Box4& q) const {
    std::vector<const Item*> out;
    for (const auto& [id, item] : find_with_indices(q)) out.push_back(item);
    return out;
  }

  // Whether some live item overlapping q satisfies pred; stops at the first.
  // Takes the plane mutably for its reused search stack.
  template <class Pred>
  bool any_with_indices(const Box4& q, Pred&& pred) {
    auto accept = [&](size_t id) {
      return id < alive_.size() && alive_[id] && plane_detail::overlaps(bboxes_[id], q) &&
             pred(seq_[id]);
    };
    if (static_built_ &&
        static_.search(q, static_search_stack_,
                       [&](size_t id) { return id < static_count_ && accept(id); })) {
      return true;
    }
    return dynamic_.search(q, dynamic_search_stack_, accept);
  }

  size_t size() const { return alive_count_; }
  size_t item_count() const { return seq_.size(); }
  bool is_alive(size_t id) const { return id < alive_.size() && alive_[id]; }
  const Item& item(size_t id) const { return seq_[id]; }
  const Box4& item_bbox(size_t id) const { return bboxes_[id]; }
  size_t static_count() const { return static_count_; }

  // Visits every live item in id order.
  template <class Fn>
  void for_each_alive(Fn&& fn) const {
    for (size_t id = 0; id < seq_.size(); ++id) {
      if (alive_[id]) fn(id, seq_[id]);
    }
  }

 private:
  void push(Item obj, const Box4& box) {
    seq_.push_back(std::move(obj));
    bboxes_.push_back(box);
    alive_.push_back(1);
    ++alive_count_;
  }

  std::vector<Item> seq_;
  std::vector<Box4> bboxes_;
  std::vector<uint8_t> alive_;
  size_t alive_count_ = 0;
  bool static_built_ = false;
  plane_detail::PackedTree static_;
  size_t static_count_ = 0;
  plane_detail::DynamicTree dynamic_;
  std::vector<size_t> static_search_stack_;
  std::vector<size_t> dynamic_search_stack_;
};

}  // namespace vostrel
