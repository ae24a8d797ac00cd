/*
 * Pins down the layout, split rule, merged statistics and insertion of the two spatial trees, then
 * checks Plane through queries and removals. The small trees come from a row of evenly spaced
 * boxes, so node numbers and leaf contents can be worked out by hand. The Plane tests use items
 * that compare by tag alone and cover both ways in, a bulk load and single additions. The last
 * test compares the answers with a linear scan over random boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "layout/analysis/spatial/box_grouping.h"
#include "layout/analysis/spatial/dynamic_spatial_tree.h"
#include "layout/analysis/spatial/spatial_node.h"
#include "utils/plane.h"

namespace vostrel {
namespace {

// Box i starts at x = 20 * i, so at width 10 the centres are 5, 25, 45 and so on, rising with the
// index. The id equals the index, which lets the expected leaves be written as plain consecutive
// numbers.
std::vector<SpatialElement> row_of(size_t n, double w = 10) {
  std::vector<SpatialElement> out;
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * 20;
    out.push_back({{x, 0, x + w, 10}, i});
  }
  return out;
}

// Eight elements still fit in one leaf, nine do not. The lower half takes the rounded-down share,
// so 9 becomes 4 and 5, and 17 becomes 8 and 9, of which only the 9 splits again. The root is node
// 0, its children are 1 and 2, and the split of node 2 adds 3 and 4.
TEST(SpatialTreeTest, BuildShapes) {
  {
    auto [nodes, root] = SpatialNode::build(row_of(1));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(root, 0u);
    EXPECT_EQ(nodes[0].count, 1u);
    // A lone element has no second id, so the slot holds the sentinel.
    EXPECT_EQ(nodes[0].stats.second_min_py_id, kNoPyId);
  }
  {
    auto [nodes, root] = SpatialNode::build(row_of(8));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0].is_leaf());
  }
  {
    auto [nodes, root] = SpatialNode::build(row_of(9));
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(*nodes[0].left_child, 1u);
    EXPECT_EQ(*nodes[0].right_child, 2u);
    EXPECT_EQ(nodes[1].element_indices, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(nodes[2].element_indices, (std::vector<size_t>{4, 5, 6, 7, 8}));
  }
  {
    auto elems = row_of(17);
    auto [nodes, root] = SpatialNode::build(elems);
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[1].count, 8u);
    EXPECT_TRUE(nodes[1].is_leaf());
    EXPECT_EQ(nodes[2].count, 9u);
    EXPECT_EQ(nodes[3].count, 4u);
    EXPECT_EQ(nodes[4].count, 5u);
    // The last box starts at 16 * 20 = 320 and is 10 wide, hence the right edge of 330.
    EXPECT_EQ(nodes[0].stats.bbox, (Box4{0, 0, 330, 10}));
    EXPECT_EQ(nodes[0].stats.min_py_id, 0u);
    EXPECT_EQ(nodes[0].stats.second_min_py_id, 1u);
    auto dyn = DynamicSpatialTree::build(elems);
    ASSERT_EQ(dyn.nodes.size(), 5u);
    EXPECT_EQ(dyn.parents[3], std::optional<size_t>(2));
    // Element 16 ends the row and so lies in the last leaf, node 4. Element 0 lies in node 1,
    // which was never split.
    EXPECT_EQ(dyn.elem_leaf[16], 4u);
    EXPECT_EQ(dyn.elem_leaf[0], 1u);
  }
}

TEST(SpatialTreeTest, SplitAxisKeyOrderAndTies) {
  std::vector<SpatialElement> e = {
      {{0, 0, 1, 1}, 0}, {{0, 0, 1, 1}, 1}, {{0, 0, 1, 1}, 2}};
  // Square node box splits on x; equal centres keep list order.
  auto halves = split_indices(e, {2, 0, 1}, {0, 0, 10, 10});
  // Three entries divide into one and two. The tie leaves the given order 2, 0, 1 alone, so
  // element 2 makes up the lower half; breaking ties by index would put 0 there.
  EXPECT_EQ(halves.first, (std::vector<size_t>{2}));
  EXPECT_EQ(halves.second, (std::vector<size_t>{0, 1}));

  // Taller box splits on y; NaN width also splits on y.
  std::vector<SpatialElement> f = {{{0, 5, 1, 6}, 0}, {{9, 0, 10, 1}, 1}};
  // The centres are (0.5, 5.5) and (9.5, 0.5), so element 0 leads on x and element 1 leads on y.
  // Which one comes first therefore shows the axis used.
  EXPECT_EQ(split_indices(f, {0, 1}, {0, 0, 1, 10}).first, (std::vector<size_t>{1}));
  EXPECT_EQ(split_indices(f, {0, 1}, {0, 0, 10, 1}).first, (std::vector<size_t>{0}));
  EXPECT_EQ(split_indices(f, {0, 1}, {std::nan(""), 0, 10, 1}).first, (std::vector<size_t>{1}));

  // Total order of centres: -NaN < -inf < -0 < +0 < +inf < +NaN.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both x sides of a box hold the same value so that the centre keeps it: -0.0 plus 0.0 would
  // give +0.0 and lose the sign. The list runs from the largest centre to the smallest, so the
  // result must be its exact reverse.
  std::vector<SpatialElement> g = {{{nan, 0, nan, 1}, 0},
                                   {{inf, 0, inf, 1}, 1},
                                   {{0.0, 0, 0.0, 1}, 2},
                                   {{-0.0, 0, -0.0, 1}, 3},
                                   {{-inf, 0, -inf, 1}, 4},
                                   {{-nan, 0, -nan, 1}, 5}};
  auto all = split_indices(g, {0, 1, 2, 3, 4, 5}, {0, 0, 10, 1});
  EXPECT_EQ(all.first, (std::vector<size_t>{5, 4, 3}));
  EXPECT_EQ(all.second, (std::vector<size_t>{2, 1, 0}));
}

TEST(SpatialTreeTest, StatsMergeCountsDuplicates) {
  // Box a is 2 by 3 and box b is 4 by 1, so the least width comes from a, the least height from b,
  // and the largest area is 6 against 4. Id 7 fills both id slots because elements are counted,
  // not distinct ids.
  auto a = NodeStats::from_bbox_and_id({0, 0, 2, 3}, 7);
  auto b = NodeStats::from_bbox_and_id({1, 1, 5, 2}, 7);
  auto m = NodeStats::merge(a, b);
  EXPECT_EQ(m.min_py_id, 7u);
  EXPECT_EQ(m.second_min_py_id, 7u);
  EXPECT_EQ(m.bbox, (Box4{0, 0, 5, 3}));
  EXPECT_EQ(m.min_w, 2);
  EXPECT_EQ(m.min_h, 1);
  EXPECT_EQ(m.max_area, 6);
  EXPECT_EQ(NodeStats::merge(b, a), m);
}

TEST(SpatialTreeTest, StatsMergeKeepsTheTwoSmallestIdsOfBothSides) {
  // Every split of four ids between the two sides, each side in either order.
  const uint64_t sets[][4] = {{1, 2, 3, 4}, {5, 5, 5, 9}, {0, kNoPyId, kNoPyId, 3},
                              {kNoPyId, kNoPyId, kNoPyId, kNoPyId}, {8, 2, 2, 1}};
  for (const auto& set : sets) {
    uint64_t ids[4] = {set[0], set[1], set[2], set[3]};
    // next_permutation reaches every arrangement only when it starts from the sorted one.
    std::sort(ids, ids + 4);
    do {
      NodeStats a = NodeStats::from_bbox_and_id({0, 0, 1, 1}, ids[0]);
      // from_bbox_and_id takes a single id, so the second is set by hand. It may be smaller than
      // the first, which means merge cannot rely on either side being ordered.
      a.second_min_py_id = ids[1];
      NodeStats b = NodeStats::from_bbox_and_id({0, 0, 1, 1}, ids[2]);
      b.second_min_py_id = ids[3];
      uint64_t sorted[4] = {ids[0], ids[1], ids[2], ids[3]};
      std::sort(sorted, sorted + 4);
      const NodeStats m = NodeStats::merge(a, b);
      EXPECT_EQ(m.min_py_id, sorted[0]);
      EXPECT_EQ(m.second_min_py_id, sorted[1]);
    } while (std::next_permutation(ids, ids + 4));
  }
}

TEST(SpatialTreeTest, DynamicInsertSplitsFullLeafAndTracksElements) {
  auto elems = row_of(8);
  auto t = DynamicSpatialTree::build(elems);
  // The element must be in the list before insert runs, because the full leaf is split by the
  // centres of its elements, this one included. Its centre 80 falls between element 3 at 65 and
  // element 4 at 85, giving the order 0, 1, 2, 3, 8, 4, 5, 6, 7 and halves of four and five.
  elems.push_back({{75, 0, 85, 10}, 8});
  const size_t leaf = t.insert(8, elems[8].first, 8, elems);
  ASSERT_EQ(t.nodes.size(), 3u);
  EXPECT_FALSE(t.nodes[0].is_leaf());
  EXPECT_TRUE(t.nodes[0].element_indices.empty());
  EXPECT_EQ(t.nodes[1].element_indices, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(t.nodes[2].element_indices, (std::vector<size_t>{8, 4, 5, 6, 7}));
  // The returned leaf is the one holding the element after the split, not node 0, which was the
  // leaf when the insertion began.
  EXPECT_EQ(leaf, 2u);
  EXPECT_EQ(t.elem_leaf[8], 2u);
  EXPECT_EQ(t.elem_leaf[0], 1u);
  EXPECT_TRUE(t.contains_elem(0, 8));
  EXPECT_TRUE(t.contains_elem(2, 8));
  EXPECT_FALSE(t.contains_elem(1, 8));
  EXPECT_FALSE(t.contains_elem(0, 9));
  EXPECT_EQ(t.nodes[0].count, 9u);

  // Equal enlargement (a box inside both children) goes left.
  std::vector<SpatialElement> two(9);
  for (size_t i = 0; i < 9; ++i) two[i] = {{0, 0, 10, 10}, i};
  auto same = DynamicSpatialTree::build(two);
  two.push_back({{2, 2, 3, 3}, 9});
  // Nine equal boxes already form two leaves with the same bounds, so neither would grow. Node 1
  // holds four elements and takes the tenth without splitting.
  EXPECT_EQ(same.insert(9, two[9].first, 9, two), 1u);
}

// The grouping takes its growing tree from the static one; it must be the
// tree build() makes, bit for bit: inner stats merged from the children, so
// signed zeros and NaN payloads follow the children's order.
TEST(SpatialTreeTest, DynamicTreeFromStaticMatchesItsOwnBuild) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double neg_nan = std::copysign(nan, -1.0);
  // Compares bit patterns, since == calls 0.0 and -0.0 equal and a NaN unequal even to itself.
  auto bits = [](const NodeStats& s) {
    std::vector<uint64_t> v;
    for (double d : s.bbox) v.push_back(std::bit_cast<uint64_t>(d));
    for (double d : {s.min_w, s.min_h, s.max_area}) v.push_back(std::bit_cast<uint64_t>(d));
    v.push_back(s.min_py_id);
    v.push_back(s.second_min_py_id);
    return v;
  };
  std::mt19937 rng(11);
  const double odd[] = {0.0, -0.0, nan, neg_nan, 1e300, -1e300};
  // 8 and 9 lie on either side of the leaf limit; the larger sizes give deeper trees.
  for (size_t n : {1u, 8u, 9u, 40u, 333u}) {
    std::vector<SpatialElement> elems;
    for (size_t i = 0; i < n; ++i) {
      Box4 b{double(rng() % 50), double(rng() % 50), 0, 0};
      b[2] = b[0] + double(rng() % 5);
      b[3] = b[1] + double(rng() % 5);
      // Overwriting a side after the box is built can leave it inverted or without a usable width
      // or height. The next line adds more zeros of both signs, where the order of merging can
      // show.
      if (i % 3 == 0) b[rng() % 4] = odd[rng() % 6];
      if (i % 4 == 0) b[rng() % 4] = odd[rng() % 2];
      elems.push_back({b, i});
    }
    const auto [static_nodes, root] = SpatialNode::build(elems);
    const DynamicSpatialTree want = DynamicSpatialTree::build(elems);
    const DynamicSpatialTree got = DynamicSpatialTree::from_static(static_nodes, root, n);
    ASSERT_EQ(got.nodes.size(), want.nodes.size()) << n;
    EXPECT_EQ(got.root, want.root);
    EXPECT_EQ(got.parents, want.parents);
    EXPECT_EQ(got.elem_leaf, want.elem_leaf);
    for (size_t i = 0; i < want.nodes.size(); ++i) {
      EXPECT_EQ(bits(got.nodes[i].stats), bits(want.nodes[i].stats)) << n << " node " << i;
      EXPECT_EQ(got.nodes[i].count, want.nodes[i].count);
      EXPECT_EQ(got.nodes[i].element_indices, want.nodes[i].element_indices);
      EXPECT_EQ(got.nodes[i].left_child, want.nodes[i].left_child);
      EXPECT_EQ(got.nodes[i].right_child, want.nodes[i].right_child);
    }
  }
}

struct Item {
  Box4 bbox;
  int tag;
  // Only the tag counts, so a removal can name an item with an empty box, and two items at
  // different places can be equal.
  bool operator==(const Item& o) const { return tag == o.tag; }
};

// A set hides order and repeated hits, so a test that must rule out duplicates has to compare
// sizes as well.
std::set<int> tags(const std::vector<const Item*>& found) {
  std::set<int> out;
  for (const Item* i : found) out.insert(i->tag);
  return out;
}

TEST(PlaneTest, TouchingIsNotOverlapping) {
  // One round fills the plane in bulk and the other by add, and both must treat a shared edge or
  // corner as no overlap.
  for (bool bulk : {true, false}) {
    Plane<Item> p({0, 0, 100, 100}, 50);
    if (bulk) {
      p.extend(std::vector<Item>{{{0, 0, 10, 10}, 1}});
    } else {
      p.add({{0, 0, 10, 10}, 1});
    }
    EXPECT_TRUE(p.find({10, 0, 20, 10}).empty());
    EXPECT_TRUE(p.find({10, 10, 20, 20}).empty());
    EXPECT_EQ(p.find({9.5, 9.5, 20, 20}).size(), 1u);
    // Items outside the constructor's box are stored like any other.
    p.add({{500, 500, 600, 600}, 2});
    EXPECT_EQ(tags(p.find({550, 550, 551, 551})), (std::set<int>{2}));
  }
}

TEST(PlaneTest, StaticThenDynamicIdsAndRemoval) {
  Plane<Item> p;
  // An empty bulk load does not use up the static tree: the next load still builds it. The load
  // after that goes to the dynamic part, with ids carrying on at 3 and 4.
  p.extend(std::vector<Item>{});
  EXPECT_EQ(p.static_count(), 0u);
  p.extend(std::vector<Item>{{{0, 0, 1, 1}, 0}, {{1, 0, 2, 1}, 1}, {{2, 0, 3, 1}, 2}});
  EXPECT_EQ(p.static_count(), 3u);
  p.extend(std::vector<Item>{{{3, 0, 4, 1}, 3}, {{4, 0, 5, 1}, 4}});
  EXPECT_EQ(p.static_count(), 3u);
  auto hits = p.find_with_indices({-1, -1, 10, 10});
  ASSERT_EQ(hits.size(), 5u);
  // Static hits come before dynamic ones, but the order within each group is not fixed, hence two
  // sets.
  std::set<size_t> first3, last2;
  for (size_t k = 0; k < 3; ++k) first3.insert(hits[k].first);
  for (size_t k = 3; k < 5; ++k) last2.insert(hits[k].first);
  EXPECT_EQ(first3, (std::set<size_t>{0, 1, 2}));
  EXPECT_EQ(last2, (std::set<size_t>{3, 4}));

  // Tag 1 lies in the static part and tag 4 in the dynamic one. Removing an item again, or an id
  // that was never given out, returns false.
  EXPECT_TRUE(p.remove({{}, 1}));
  EXPECT_TRUE(p.remove({{}, 4}));
  EXPECT_FALSE(p.remove({{}, 4}));
  EXPECT_FALSE(p.remove_by_id(99));
  EXPECT_EQ(tags(p.find({-1, -1, 10, 10})), (std::set<int>{0, 2, 3}));
  EXPECT_EQ(p.size(), 3u);
}

TEST(PlaneTest, AddFirstMeansNoStaticTree) {
  Plane<Item> p;
  p.add({{0, 0, 1, 1}, 0});
  // One earlier add is enough to send this bulk load to the dynamic part.
  p.extend(std::vector<Item>{{{1, 1, 2, 2}, 1}, {{2, 2, 3, 3}, 2}});
  EXPECT_EQ(p.static_count(), 0u);
  EXPECT_EQ(tags(p.find({0, 0, 3, 3})), (std::set<int>{0, 1, 2}));
}

TEST(PlaneTest, RemoveDuplicatesInOrderAndNaNBoxes) {
  Plane<Item> p;
  p.add({{0, 0, 1, 1}, 7});
  p.add({{5, 5, 6, 6}, 7});
  auto ids = [&p] {
    std::vector<size_t> out;
    for (auto& [id, item] : p.find_with_indices({-10, -10, 10, 10})) out.push_back(id);
    std::sort(out.begin(), out.end());
    return out;
  };
  // Each call removes one of the equal items, lowest id first: id 0 goes, id 1 stays, and a third
  // call finds nothing.
  EXPECT_TRUE(p.remove({{}, 7}));
  EXPECT_EQ(ids(), (std::vector<size_t>{1}));
  EXPECT_TRUE(p.remove({{}, 7}));
  EXPECT_FALSE(p.remove({{}, 7}));

  // An item whose box holds NaN is found by removal (by id) all the same.
  p.add({{std::nan(""), 0, 1, 1}, 9});
  // Comparisons with the NaN left side are false, so they cannot rule the box out and the query
  // still returns it.
  EXPECT_EQ(p.find({-10, -10, 10, 10}).size(), 1u);
  EXPECT_TRUE(p.remove({{}, 9}));
  EXPECT_TRUE(p.find({-10, -10, 10, 10}).empty());
}

TEST(PlaneTest, AnyWithIndicesHonoursPredicate) {
  Plane<Item> p;
  p.extend(std::vector<Item>{{{0, 0, 10, 10}, 0}, {{5, 5, 15, 15}, 1}});
  p.add({{8, 8, 20, 20}, 2});
  EXPECT_FALSE(p.any_with_indices({0, 0, 30, 30}, [](const Item&) { return false; }));
  // Tag 2 is found in the dynamic part, and tag 1 below in the static one.
  EXPECT_TRUE(p.any_with_indices({0, 0, 30, 30}, [](const Item& i) { return i.tag == 2; }));
  EXPECT_TRUE(p.any_with_indices({0, 0, 30, 30}, [](const Item& i) { return i.tag == 1; }));
  // The query meets item 0 only at the corner (10, 10), so a matching predicate is not enough.
  EXPECT_FALSE(p.any_with_indices({10, 10, 30, 30}, [](const Item& i) { return i.tag == 0; }));
  p.remove({{}, 2});
  EXPECT_FALSE(p.any_with_indices({0, 0, 30, 30}, [](const Item& i) { return i.tag == 2; }));
}

TEST(PlaneTest, MatchesBruteForceOnRandomBoxes) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> pos(0, 1000), size(0.5, 60);
  std::vector<Item> items;
  // Tags follow the order of insertion and so equal the ids the plane gives out, which the calls
  // to remove_by_id below depend on.
  for (int i = 0; i < 3000; ++i) {
    const double x = pos(rng), y = pos(rng);
    items.push_back({{x, y, x + size(rng), y + size(rng)}, i});
  }
  Plane<Item> p;
  p.extend(std::vector<Item>(items.begin(), items.begin() + 2000));
  for (size_t i = 2000; i < items.size(); ++i) p.add(items[i]);
  std::set<int> removed;
  const auto check = [&] {
    for (int q = 0; q < 300; ++q) {
      const double x = pos(rng), y = pos(rng);
      const Box4 box = {x, y, x + size(rng) * 2, y + size(rng) * 2};
      std::set<int> expect;
      for (const auto& it : items) {
        const auto& b = it.bbox;
        if (removed.count(it.tag)) continue;
        // Equality on a side counts as apart, the same rule the plane keeps for touching boxes.
        if (!(b[2] <= box[0] || b[0] >= box[2] || b[3] <= box[1] || b[1] >= box[3])) {
          expect.insert(it.tag);
        }
      }
      auto found = p.find(box);
      // Compared before the sets, which would hide an item returned twice.
      EXPECT_EQ(found.size(), expect.size());
      EXPECT_EQ(tags(found), expect);
      EXPECT_EQ(p.any_with_indices(box, [](const Item&) { return true; }), !expect.empty());
    }
  };
  // Scattered removals, then whole regions (which empty whole branches of
  // the tree), removed twice over.
  for (int i = 0; i < 3000; i += 7) {
    removed.insert(i);
    p.remove(items[static_cast<size_t>(i)]);
  }
  check();
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& it : items) {
      if (it.bbox[0] < 450 || it.bbox[1] > 800) {
        removed.insert(it.tag);
        p.remove_by_id(static_cast<size_t>(it.tag));
      }
    }
  }
  check();
}

}  // namespace
}  // namespace vostrel
