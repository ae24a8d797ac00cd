// One-dimensional clustering and the box operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "layout/table/clustering.h"

namespace vostrel {
namespace {

using clustering::bbox_overlap;
using clustering::bbox_overlap_strict;
using clustering::cluster_list;
using clustering::cluster_objects;
using clustering::make_cluster_dict;

using Clusters = std::vector<std::vector<double>>;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr like kInf, because std::nan is a library function that isn't constexpr.
const double kNaN = std::nan("");

// NaN-aware rendering, so a cluster list compares as text.
std::string show(const Clusters& cs) {
  std::string out;
  for (const auto& c : cs) {
    out += "[";
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (i) out += " ";
      // NaN is tested first. Zero with its sign bit set prints as "-0", so the two zeros stay
      // distinct in the text. Other values get six decimals cut to nine characters, so 5.0000001
      // reads as 5.000000: too coarse to tell close values apart.
      out += std::isnan(c[i]) ? "nan" : (std::signbit(c[i]) && c[i] == 0) ? "-0" : std::to_string(c[i]).substr(0, 9);
    }
    out += "]";
  }
  return out;
}

TEST(ClusterListTest, ChainsFromThePreviousValue) {
  struct Case {
    std::vector<double> xs;
    double tolerance;
    Clusters expected;
  };
  // Inputs may be unsorted, while the expected clusters ascend. With tolerance 2, the values 1, 3,
  // 5, 7 each lie within 2 of the one before and form one cluster. Tolerance 0 is a case of its
  // own: the two 1s stay apart, although 1 <= 1 + 0 would join them.
  const Case cases[] = {
      {{}, 1, {}},
      {{4}, 1, {{4}}},
      {{7, 1, 5, 3}, 2, {{1, 3, 5, 7}}},        // 1 and 7 are 6 apart
      {{1, 3, 5.0000001}, 2, {{1, 3}, {5.0000001}}},
      {{3, 1, 1, 2}, 0, {{1}, {1}, {2}, {3}}},  // tolerance 0: one per value
      {{1, 2, 3}, -1, {{1}, {2}, {3}}},
      {{1, 1, 2}, -1, {{1}, {1}, {2}}},
      {{1, 2, 3}, kNaN, {{1}, {2}, {3}}},
      {{2, 1}, 1, {{1, 2}}},                    // equality with last + tolerance joins
  };
  for (const Case& c : cases) {
    // Compares the values themselves; show only labels a failure.
    EXPECT_EQ(cluster_list(c.xs, c.tolerance), c.expected) << show(c.expected);
  }
}

TEST(ClusterListTest, NaNsSortLastEachAlone) {
  // Compared as text because NaN never equals itself, so equal-looking vectors holding NaN would
  // fail EXPECT_EQ.
  EXPECT_EQ(show(cluster_list({kNaN, 2, kNaN, 1}, 5)), "[1.000000 2.000000][nan][nan]");
  // Infinity is within infinity + 1, so the two join; -inf + 1 is still -inf, so 0 starts a new
  // cluster.
  EXPECT_EQ(show(cluster_list({kInf, 0, kInf, -kInf}, 1)), "[-inf][0.000000][inf inf]");
}

TEST(MakeClusterDictTest, DuplicatesAndSpecialValues) {
  auto d = make_cluster_dict({3, 1, 3, 2, 10}, 1);
  // The repeated 3 is one key. 1, 2 and 3 chain into cluster 0, and 10 starts cluster 1.
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(d.at(KeyF64(1)), 0u);
  EXPECT_EQ(d.at(KeyF64(3)), 0u);
  EXPECT_EQ(d.at(KeyF64(10)), 1u);

  // -0.0 and +0.0 are one key; the run keeps its first member.
  d = make_cluster_dict({-0.0, 0.0, 5}, 0);
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at(KeyF64(0.0)), 0u);
  EXPECT_EQ(d.at(KeyF64(-0.0)), 0u);

  // NaNs and equal infinities stay as separate values; the dictionary keeps
  // one key each, mapped to the last cluster that held it.
  d = make_cluster_dict({kNaN, 1, kInf, kNaN, kInf}, 0);
  // Sorted, the values are 1, inf, inf, NaN, NaN in clusters 0 to 4. The later duplicate
  // overwrites the earlier one, leaving inf at 2 and NaN at 4.
  EXPECT_EQ(d.size(), 3u);
  EXPECT_EQ(d.at(KeyF64(1)), 0u);
  EXPECT_EQ(d.at(KeyF64(kInf)), 2u);
  EXPECT_EQ(d.at(KeyF64(kNaN)), 4u);

  EXPECT_TRUE(make_cluster_dict({}, 1).empty());
}

// The cases set tag to the object's input position, so a result shows which objects were grouped
// and in what order.
struct Obj {
  double key;
  int tag;
  bool operator==(const Obj&) const = default;
};

// Drops the keys, so groups with NaN keys can still be compared.
std::vector<std::vector<int>> tags(const std::vector<std::vector<Obj>>& cs) {
  std::vector<std::vector<int>> out;
  for (const auto& c : cs) {
    out.emplace_back();
    for (const Obj& o : c) out.back().push_back(o.tag);
  }
  return out;
}

TEST(ClusterObjectsTest, OrderWithAndWithoutPreservation) {
  using Tags = std::vector<std::vector<int>>;
  struct Case {
    std::vector<Obj> objs;
    double tolerance;
    // When set, input order is kept and a cluster that is interrupted splits: keys 0, 10, 0 give
    // three groups. When unset, the same keys give two, ordered by cluster, with members in input
    // order.
    bool preserve;
    Tags expected;
  };
  const Case cases[] = {
      {{}, 1, false, {}},
      {{{5, 0}}, 1, false, {{0}}},
      {{{3, 0}, {1, 1}, {2, 2}}, 0.5, false, {{1}, {2}, {0}}},
      {{{0, 0}, {10, 1}, {0, 2}}, 1, false, {{0, 2}, {1}}},
      {{{0, 0}, {10, 1}, {0, 2}}, 1, true, {{0}, {1}, {2}}},
      // Tolerance 0: equal keys are one dictionary entry, so one cluster.
      {{{2, 0}, {1, 1}, {2, 2}}, 0, false, {{1}, {0, 2}}},
      {{{0.0, 0}, {-0.0, 1}, {0.5, 2}}, 0.1, false, {{0, 1}, {2}}},
      // Every NaN is one key, after every number.
      {{{kNaN, 0}, {1, 1}, {kNaN, 2}, {kInf, 3}}, 1, false, {{1}, {3}, {0, 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tags(cluster_objects(std::span<const Obj>(c.objs), [](const Obj& o) { return o.key; },
                                   c.tolerance, c.preserve)),
              c.expected);
  }
}

TEST(BBoxOverlapTest, SidesCornersAndNaN) {
  struct Case {
    BBox a, b;
    // Larger of the near sides, smaller of the far sides. One extent may be zero, but not both:
    // 0..10 against 10..20 in x leaves width 0 and height 10, which still counts.
    std::optional<BBox> overlap;
    // The strict form also rejects that zero-width or zero-height contact, so the shared-side rows
    // have a box here but expect false.
    bool strict;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, BBox{5, 5, 10, 10}, true},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, BBox{10, 0, 10, 10}, false},   // a shared side
      {{0, 0, 10, 10}, {0, 10, 10, 20}, BBox{0, 10, 10, 10}, false},
      {{0, 0, 10, 10}, {10, 10, 20, 20}, std::nullopt, false},         // a corner
      {{0, 0, 10, 10}, {11, 0, 20, 10}, std::nullopt, false},
      {{5, 5, 5, 5}, {0, 0, 10, 10}, std::nullopt, false},             // a point
      {{kNaN, 2, kNaN, 8}, {0, 0, 10, 10}, BBox{0, 2, 10, 8}, true},   // NaN gives way
      {{kNaN, kNaN, kNaN, kNaN}, {0, 0, 10, 10}, BBox{0, 0, 10, 10}, true},
      {{kNaN, 0, 10, 10}, {kNaN, 0, 10, 10}, std::nullopt, false},     // NaN on both sides
      {{0, 0, kInf, 10}, {0, 0, kInf, 10}, BBox{0, 0, kInf, 10}, true},
      {{-kInf, 0, kInf, 10}, {kInf, 0, kInf, 10}, std::nullopt, false},  // inf - inf
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bbox_overlap(c.a, c.b), c.overlap) << c.a.x0 << " " << c.b.x0;
    EXPECT_EQ(bbox_overlap_strict(c.a, c.b), c.strict);
  }
}

TEST(BBoxFromTest, FoldsSkipNaN) {
  const std::vector<WordObj> words = {
      WordObj{"a", 10, 20, kNaN, 5}, WordObj{"b", kNaN, 30, 2, kNaN}, WordObj{"c", 15, kNaN, 3, 9}};
  // Each side is folded separately: x0 is min(10, 15), top min(2, 3), x1 max(20, 30) and bottom
  // max(5, 9), with the NaN in each left out.
  EXPECT_EQ(clustering::bbox_from_words(words), (BBox{10, 2, 30, 9}));
  // With no words the folds keep their starting values, which gives an inverted box.
  EXPECT_EQ(clustering::bbox_from_words(std::span<const WordObj>()), (BBox{kInf, kInf, -kInf, -kInf}));
  const CharObj c1{1, 4, 6, 1, 3}, c2{1, 2, 5, 0, 2};
  const std::vector<const CharObj*> chars = {&c1, &c2};
  EXPECT_EQ(clustering::bbox_from_chars(chars), (BBox{2, 0, 6, 3}));
}

}  // namespace
}  // namespace vostrel
