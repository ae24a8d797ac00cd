#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <string>

#include "layout/analysis/spatial/box_grouping.h"
#include "layout/box_grouping_reference.h"

namespace vostrel {
namespace {

// A horizontal box tagged with `tag` in its index, so tests can tell boxes apart.
TextBoxType tagged_box(Box4 b, int32_t tag, bool vertical = false) {
  if (vertical) {
    LTTextBoxVertical v;
    v.component.set_bbox(b);
    v.index = tag;
    return v;
  }
  LTTextBoxHorizontal h;
  h.component.set_bbox(b);
  h.index = tag;
  return h;
}

// The tree as text: a box by its tag, a group as [a,b] with members in order.
std::string shape(const LTTextGroup& g) {
  std::string s = "[";
  for (size_t i = 0; i < g.elements.size(); ++i) {
    if (i) s += ",";
    const auto& e = g.elements[i];
    if (const auto* b = std::get_if<TextBoxType>(&e)) {
      s += std::to_string(index_of(*b));
    } else {
      s += shape(*std::get<Owned<LTTextGroup>>(e));
    }
  }
  return s + "]";
}

std::vector<LTTextGroup> run(const std::vector<Box4>& boxes) {
  std::vector<TextBoxType> in;
  for (size_t i = 0; i < boxes.size(); ++i) in.push_back(tagged_box(boxes[i], static_cast<int32_t>(i)));
  return group_textboxes_exact_owned(LAParams{}, std::move(in));
}

TEST(BoxGroupingTest, TotalKeyOrdersRealsTotally) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double order[] = {-nan, -inf, -1e300, -1, -0.0, 0.0, 1e-300, 1, inf, nan};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_LT(f64_total_key(order[i]), f64_total_key(order[i + 1])) << i;
  }
}

TEST(BoxGroupingTest, HeapTakesSmallestKeyAndFrontierFirstOnTies) {
  BestEntryLater later;
  BestEntry pair{GroupHeapEntry{false, 5, 1, 2, 0, 1}};
  BestEntry flagged{GroupHeapEntry{true, -100, 0, 0, 0, 1}};
  BestEntry frontier{FrontierEntry{5, 1, 2, 0, 0, PairModeInitialIJ{}, TreeKind::Initial}};
  EXPECT_TRUE(later(flagged, pair));   // any unflagged entry comes first
  EXPECT_TRUE(later(pair, frontier));  // equal keys: frontier first
  EXPECT_FALSE(later(frontier, pair));
  BestEntry closer{GroupHeapEntry{false, 4, 9, 9, 0, 1}};
  EXPECT_TRUE(later(pair, closer));
}

TEST(BoxGroupingTest, SmallInputs) {
  EXPECT_TRUE(run({}).empty());

  // One box, even vertical, is wrapped in a horizontal group.
  std::vector<TextBoxType> one;
  one.push_back(tagged_box({0, 0, 1, 1}, 0, true));
  auto r1 = group_textboxes_exact_owned(LAParams{}, std::move(one));
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(shape(r1[0]), "[0]");
  EXPECT_FALSE(r1[0].vertical);

  // Two boxes: one group in input order, vertical when either box is.
  std::vector<TextBoxType> two;
  two.push_back(tagged_box({50, 0, 60, 10}, 0));
  two.push_back(tagged_box({0, 0, 10, 10}, 1, true));
  auto r2 = group_textboxes_exact_owned(LAParams{}, std::move(two));
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(shape(r2[0]), "[0,1]");
  EXPECT_TRUE(r2[0].vertical);
  EXPECT_EQ(r2[0].bbox(), (Box4{0, 0, 60, 10}));
}

TEST(BoxGroupingTest, PinnedExamples) {
  // Equal distances: the smaller identifiers merge first; the new group
  // (id 3) pairs with box 2 afterwards.
  auto row = run({{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(shape(row[0]), "[[0,1],2]");

  // Deferral: (0,1) overlaps the thin box 2 and is put back; it is merged
  // untested once no unflagged pair is left.
  auto deferred = run({{0, 0, 10, 10}, {12, 0, 22, 10}, {-100, 4, 200, 5}});
  EXPECT_EQ(shape(deferred[0]), "[[0,1],2]");

  // A box that only touches the union box does not defer the pair.
  auto touching = run({{0, 0, 10, 10}, {12, 0, 22, 10}, {0, 10, 22, 30}});
  EXPECT_EQ(shape(touching[0]), "[[0,1],2]");

  // Negative distance (box inside another) goes before positive ones.
  auto nested = run({{0, 0, 10, 10}, {100, 0, 110, 10}, {2, 2, 4, 4}});
  EXPECT_EQ(shape(nested[0]), "[[0,2],1]");
}

// Exhaustive reference: every live pair is considered at every step, with the
// same key (flag, distance, ids) and the same deferral rule.
std::string reference_shape(const std::vector<Box4>& boxes) {
  struct Elem {
    Box4 box;
    uint64_t id;
    std::string shape;
    int min_tag;
  };
  std::vector<Elem> live;
  for (size_t i = 0; i < boxes.size(); ++i) {
    live.push_back({boxes[i], i, std::to_string(i), static_cast<int>(i)});
  }
  std::set<std::pair<uint64_t, uint64_t>> flagged;
  uint64_t next = boxes.size();
  auto area = [](const Box4& b) { return (b[2] - b[0]) * (b[3] - b[1]); };
  while (live.size() > 1) {
    size_t ba = 0, bb = 0;
    std::tuple<bool, double, uint64_t, uint64_t> best{true, 1e300, ~0ull, ~0ull};
    bool found = false;
    for (size_t i = 0; i < live.size(); ++i) {
      for (size_t j = i + 1; j < live.size(); ++j) {
        const auto& a = live[i].box;
        const auto& b = live[j].box;
        const double w = std::max(a[2], b[2]) - std::min(a[0], b[0]);
        const double h = std::max(a[3], b[3]) - std::min(a[1], b[1]);
        const double d = w * h - area(a) - area(b);
        const uint64_t lo = std::min(live[i].id, live[j].id), hi = std::max(live[i].id, live[j].id);
        std::tuple<bool, double, uint64_t, uint64_t> key{flagged.count({lo, hi}) > 0, d, lo, hi};
        if (!found || key < best) {
          best = key;
          ba = i;
          bb = j;
          found = true;
        }
      }
    }
    const Box4 u = {std::min(live[ba].box[0], live[bb].box[0]), std::min(live[ba].box[1], live[bb].box[1]),
                    std::max(live[ba].box[2], live[bb].box[2]), std::max(live[ba].box[3], live[bb].box[3])};
    if (!std::get<0>(best)) {
      bool between = false;
      for (size_t k = 0; k < live.size(); ++k) {
        if (k == ba || k == bb) continue;
        const auto& c = live[k].box;
        if (!(c[2] <= u[0] || c[0] >= u[2] || c[3] <= u[1] || c[1] >= u[3])) between = true;
      }
      if (between) {
        flagged.insert({std::get<2>(best), std::get<3>(best)});
        continue;
      }
    }
    // Members in a canonical order (smaller tag first) to compare shapes.
    Elem a = live[ba], b = live[bb];
    if (b.min_tag < a.min_tag) std::swap(a, b);
    Elem g{u, next++, "[" + a.shape + "," + b.shape + "]", a.min_tag};
    live.erase(live.begin() + static_cast<ptrdiff_t>(bb));
    live.erase(live.begin() + static_cast<ptrdiff_t>(ba));
    live.push_back(g);
  }
  return live.empty() ? "" : live[0].shape;
}

// The shape with every group's members in canonical order.
std::pair<std::string, int> canonical(const LTTextGroup& g) {
  std::vector<std::pair<std::string, int>> parts;
  for (const auto& e : g.elements) {
    if (const auto* b = std::get_if<TextBoxType>(&e)) {
      parts.push_back({std::to_string(index_of(*b)), index_of(*b)});
    } else {
      parts.push_back(canonical(*std::get<Owned<LTTextGroup>>(e)));
    }
  }
  std::sort(parts.begin(), parts.end(), [](auto& x, auto& y) { return x.second < y.second; });
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : ",") + p.first;
  return {parts.size() == 1 ? s : "[" + s + "]", parts.front().second};
}

TEST(BoxGroupingTest, BestFirstSearchMatchesExhaustiveSearch) {
  // Coordinates on a 1/64 grid keep every distance exact, so the order of
  // merges is decided by the keys alone.
  std::mt19937 rng(7);
  for (size_t n : {3u, 8u, 9u, 17u, 40u, 90u}) {
    for (int round = 0; round < 4; ++round) {
      std::uniform_int_distribution<int> pos(0, 400 * 64), size(64, 64 * 40);
      std::vector<Box4> boxes;
      for (size_t i = 0; i < n; ++i) {
        const double x = pos(rng) / 64.0, y = pos(rng) / 64.0;
        boxes.push_back({x, y, x + size(rng) / 64.0, y + size(rng) / 64.0 / 4});
      }
      auto got = run(boxes);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(canonical(got[0]).first, reference_shape(boxes)) << "n=" << n << " round " << round;
    }
  }
}

// Boxes that block one another: every pair is refused at first, and most
// queued pairs name a box merged since.
TEST(BoxGroupingTest, BlockingLayoutsMatchExhaustiveSearch) {
  struct Case {
    const char* name;
    std::vector<Box4> boxes;
  };
  auto repeated = [](size_t n, Box4 b) { return std::vector<Box4>(n, b); };
  std::vector<Case> cases = {{"one place", repeated(70, {10, 10, 60, 20})}};
  {
    std::vector<Box4> stacks;
    for (int i = 0; i < 60; ++i) stacks.push_back({10.0 + (i % 3) * 100, 10, 60.0 + (i % 3) * 100, 20});
    cases.push_back({"three stacks", stacks});
  }
  {
    std::vector<Box4> grid;  // overlapping cells: each union covers others
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) grid.push_back({c * 10.0, r * 5.0, c * 10.0 + 15, r * 5.0 + 8});
    }
    cases.push_back({"overlapping grid", grid});
  }

  for (const Case& c : cases) {
    auto got = run(c.boxes);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(canonical(got[0]).first, reference_shape(c.boxes)) << c.name;
  }
}

TEST(BoxGroupingTest, QueueLimitLeavesUnmergedElementsAsGroups) {
  auto elements = [] {
    std::vector<TextGroupElement> in;
    for (int i = 0; i < 40; ++i) in.emplace_back(tagged_box({10, 10, 60, 20}, i));
    return in;
  };
  ASSERT_EQ(group_textboxes_exact_impl(elements()).size(), 1u);

  auto cut = group_textboxes_exact_impl(elements(), 200);
  EXPECT_GT(cut.size(), 1u);
  // Every box is still there, once.
  std::multiset<int32_t> seen;
  for (const LTTextGroup& g : cut) {
    for (const TextBoxType& b : g.collect_textboxes()) seen.insert(index_of(b));
  }
  ASSERT_EQ(seen.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(seen.count(i), 1u) << i;
}

// The grouping against the one-entry-per-pair queue it replaced: same trees,
// member order included, with and without a queue limit. Without a limit the
// reference expands every entry; at a limit it drops merged groups' entries
// as the grouping does, since the limit counts queued entries.
std::string full_shape(const std::vector<LTTextGroup>& groups) {
  std::string s;
  for (const LTTextGroup& g : groups) {
    s += shape(g);
    s += g.vertical ? "v" : "h";
    s += ";";
  }
  return s;
}

std::vector<TextGroupElement> elements_of(const std::vector<Box4>& boxes) {
  std::vector<TextGroupElement> in;
  for (size_t i = 0; i < boxes.size(); ++i) {
    in.emplace_back(tagged_box(boxes[i], static_cast<int32_t>(i), i % 7 == 3));
  }
  return in;
}

TEST(BoxGroupingTest, RunQueueMergesLikeThePairQueue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(39);
  struct Case {
    std::string name;
    std::vector<Box4> boxes;
  };
  std::vector<Case> cases;
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (size_t n : {2u, 9u, 17u, 64u, 200u, 600u}) {
    // Real coordinates: distances are rarely equal.
    std::vector<Box4> real;
    for (size_t i = 0; i < n; ++i) {
      const double x = uniform(0, 500), y = uniform(0, 700);
      real.push_back({x, y, x + uniform(1, 60), y + uniform(1, 12)});
    }
    cases.push_back({"real " + std::to_string(n), real});
    // A coarse grid: many equal distances, ties decided by identifiers.
    std::vector<Box4> grid;
    for (size_t i = 0; i < n; ++i) {
      const double x = pick(0, 20) * 10, y = pick(0, 30) * 10;
      grid.push_back({x, y, x + pick(1, 3) * 10, y + 10});
    }
    cases.push_back({"grid " + std::to_string(n), grid});
  }
  // Lines of short boxes, as pages set with per-character glue make them.
  {
    std::vector<Box4> chars;
    for (int line = 0; line < 40; ++line) {
      for (int k = 0; k < 30; ++k) {
        const double x = 50 + k * 11.0 + (k % 5 == 0 ? 3 : 0), y = 700 - line * 15.0;
        chars.push_back({x, y, x + 10, y + 10});
      }
    }
    cases.push_back({"character lines", chars});
  }
  // Boxes that block one another, and boxes drawn many times at one place.
  {
    std::vector<Box4> overlap;
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < 12; ++c) overlap.push_back({c * 10.0, r * 5.0, c * 10.0 + 15, r * 5.0 + 8});
    }
    cases.push_back({"overlapping grid", overlap});
    cases.push_back({"one place", std::vector<Box4>(90, Box4{10, 10, 60, 20})});
    std::vector<Box4> stacks;
    for (int i = 0; i < 120; ++i) stacks.push_back({10.0 + (i % 4) * 30, 10, 60.0 + (i % 4) * 30, 20});
    cases.push_back({"stacks", stacks});
  }
  // Non-finite and inverted coordinates among ordinary boxes.
  {
    std::vector<Box4> odd;
    const double specials[] = {nan, -nan, inf, -inf, 0.0, -0.0, 1e300, -1e300};
    for (int i = 0; i < 150; ++i) {
      Box4 b{uniform(0, 300), uniform(0, 300), 0, 0};
      b[2] = b[0] + uniform(-5, 40);
      b[3] = b[1] + uniform(-5, 10);
      if (i % 3 == 0) b[static_cast<size_t>(pick(0, 3))] = specials[pick(0, 7)];
      if (i % 11 == 0) b[static_cast<size_t>(pick(0, 3))] = specials[pick(0, 7)];
      odd.push_back(b);
    }
    cases.push_back({"non-finite", odd});
    cases.push_back({"all nan", std::vector<Box4>(20, Box4{nan, nan, nan, nan})});
    std::vector<Box4> infinite;
    for (int i = 0; i < 30; ++i) infinite.push_back({-inf, i * 10.0, inf, i * 10.0 + 5});
    cases.push_back({"infinite rows", infinite});
  }

  // Runs share one scratch, as a worker's pages do: each run starts where
  // one of another size, often cut short with its queues still full, ended.
  GroupingScratch shared;
  for (const Case& c : cases) {
    const std::string want = full_shape(testing::reference_group_textboxes(
        elements_of(c.boxes), kMaxQueuedGroupingEntries));
    EXPECT_EQ(full_shape(group_textboxes_exact_impl(elements_of(c.boxes))), want) << c.name;
    EXPECT_EQ(full_shape(group_textboxes_exact_impl(elements_of(c.boxes),
                                                    kMaxQueuedGroupingEntries, &shared)),
              want)
        << c.name << " with a used scratch";
    EXPECT_LE(shared.bytes_held(), GroupingScratch::kMaxKeptBytes) << c.name;
    // Cut at limits below, at and just past what the page needs.
    for (size_t limit : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{50}, size_t{333},
                         size_t{2000}, size_t{20000}}) {
      EXPECT_EQ(full_shape(group_textboxes_exact_impl(elements_of(c.boxes), limit, &shared)),
                full_shape(testing::reference_group_textboxes(elements_of(c.boxes), limit, true)))
          << c.name << " limit " << limit;
    }
  }

  // Every limit up to past the end, on pages with ties and with blocking.
  for (const Case& c : cases) {
    if (c.name != "grid 64" && c.name != "overlapping grid" && c.name != "non-finite") continue;
    for (size_t limit = 0; limit <= 4000; limit += limit < 300 ? 1 : 17) {
      ASSERT_EQ(full_shape(group_textboxes_exact_impl(elements_of(c.boxes), limit)),
                full_shape(testing::reference_group_textboxes(elements_of(c.boxes), limit, true)))
          << c.name << " limit " << limit;
    }
  }
}

// Random pages of the kinds where a group's pairs with older and with newer
// elements could be told apart by timing: equal distances on grids, boxes
// inside boxes, heavy overlap, long thin rules, zero-sized boxes, decimal
// coordinates that round, and coordinates far from the origin. Each page is
// grouped with and without queue limits and compared with the pair queue.
// VOSTREL_GROUPING_SEEDS=N runs N pages instead of the few CI runs.
std::vector<Box4> random_page(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  const int kind = pick(0, 8);
  const size_t n = static_cast<size_t>(pick(2, kind == 0 ? 400 : 220));
  std::vector<Box4> boxes;
  auto add = [&](double x0, double y0, double w, double h) {
    boxes.push_back({x0, y0, x0 + w, y0 + h});
  };
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0:  // cells of a grid, equal sizes: ties everywhere
        add(pick(0, 15) * 20.0, pick(0, 25) * 12.0, 10, 6);
        break;
      case 1:  // grid with a few sizes, some cells drawn twice
        add(pick(0, 12) * 10.0, pick(0, 12) * 10.0, pick(1, 3) * 10.0, pick(1, 2) * 5.0);
        break;
      case 2:  // small boxes inside large ones
        if (i % 6 == 0) {
          add(uniform(0, 300), uniform(0, 300), uniform(40, 200), uniform(40, 200));
        } else {
          const Box4& big = boxes[i - i % 6];
          add(uniform(big[0], big[2] - 5), uniform(big[1], big[3] - 3), uniform(1, 5),
              uniform(1, 3));
        }
        break;
      case 3:  // heavy overlap
        add(uniform(0, 60), uniform(0, 60), uniform(5, 80), uniform(5, 80));
        break;
      case 4:  // long thin rules among text-like boxes
        if (i % 4 == 0) {
          add(uniform(0, 50), uniform(0, 500), 500, uniform(0.01, 1));
        } else if (i % 4 == 1) {
          add(uniform(0, 500), uniform(0, 50), uniform(0.01, 1), 500);
        } else {
          add(uniform(0, 500), uniform(0, 500), uniform(5, 60), uniform(6, 10));
        }
        break;
      case 5:  // some boxes without width or height, or points
        if (i % 5 == 0) {
          add(pick(0, 20) * 10.0, pick(0, 20) * 10.0, pick(0, 1) * 10.0, 0);
        } else if (i % 5 == 1) {
          add(pick(0, 20) * 10.0, pick(0, 20) * 10.0, 0, pick(0, 2) * 5.0);
        } else {
          add(pick(0, 20) * 10.0, pick(0, 20) * 10.0, 10, 5);
        }
        break;
      case 6:  // decimal coordinates whose products round
        add(pick(0, 3000) * 0.1, pick(0, 3000) * 0.1, pick(1, 400) * 0.1, pick(1, 100) * 0.1);
        break;
      case 7: {  // far from the origin, with sides near the thinness limit or not
        const double base = std::ldexp(1.0, pick(20, 60));
        const double side = std::ldexp(1.0, pick(-25, 4));
        add(base + pick(0, 40) * side * 3, base + pick(0, 40) * side * 2, side * pick(1, 4), side);
        break;
      }
      default:  // lines of characters in columns
        add(50 + (i % 40) * 6.5 + (i / 40 % 2) * 300, 700 - (i / 80) * 11.5, 6, 9);
        break;
    }
  }
  return boxes;
}

TEST(BoxGroupingTest, RandomPagesMergeLikeThePairQueue) {
  uint32_t seeds = 60;
  if (const char* env = std::getenv("VOSTREL_GROUPING_SEEDS")) {
    seeds = static_cast<uint32_t>(std::atoi(env));
  }
  GroupingScratch shared;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    const std::vector<Box4> boxes = random_page(seed);
    const std::string want = full_shape(
        testing::reference_group_textboxes(elements_of(boxes), kMaxQueuedGroupingEntries));
    // A new group's pairs with older elements measured at once, searched for
    // in the tree, or one way while many elements are live and the other after.
    for (size_t measure_all_live : {kMeasureAllLive, size_t{0}, boxes.size() / 3}) {
      ASSERT_EQ(full_shape(group_textboxes_exact_impl(elements_of(boxes), kMaxQueuedGroupingEntries,
                                                      &shared, measure_all_live)),
                want)
          << "seed " << seed << " measuring below " << measure_all_live;
    }
    const size_t limit = seed * 37 % 3000;
    ASSERT_EQ(full_shape(group_textboxes_exact_impl(elements_of(boxes), limit, &shared)),
              full_shape(testing::reference_group_textboxes(elements_of(boxes), limit, true)))
        << "seed " << seed << " limit " << limit;
  }
}

// A run that needs more room than a scratch may keep leaves it empty; a
// small run keeps its room for the next.
TEST(BoxGroupingTest, ScratchKeepsOnlyBoundedRoom) {
  GroupingScratch scratch;
  std::vector<Box4> small;
  for (int i = 0; i < 40; ++i) small.push_back({i * 12.0, 0, i * 12.0 + 10, 10});
  group_textboxes_exact_impl(elements_of(small), kMaxQueuedGroupingEntries, &scratch);
  const size_t kept = scratch.bytes_held();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, GroupingScratch::kMaxKeptBytes);

  // Boxes at one place: every pair is refused once, n^2 entries queued.
  std::vector<Box4> crowd(700, Box4{10, 10, 60, 20});
  auto got = group_textboxes_exact_impl(elements_of(crowd), kMaxQueuedGroupingEntries, &scratch);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(scratch.bytes_held(), 0u);
}

}  // namespace
}  // namespace vostrel
