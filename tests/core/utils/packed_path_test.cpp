#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "utils/packed_path.h"

namespace vostrel {
namespace {

TEST(PackedPathTest, KeepsEveryOperatorAndItsPointsInOneBlock) {
  using Ops = std::vector<PackedPath::ListOp>;
  const double nan = std::nan("");
  const std::optional<Ops> cases[] = {
      std::nullopt,
      Ops{},
      Ops{{'m', {{1, 2}}}, {'l', {{3, 4}}}},
      // Operators without points, and one with three, keep their places.
      Ops{{'m', {{0, 0}}}, {'c', {{1, 1}, {2, 2}, {3, 3}}}, {'h', {}}, {'h', {}}},
      Ops{{'h', {}}},
      Ops{{'m', {{-0.0, 1e300}}}, {'l', {{nan, 2}}}},
  };
  for (const auto& in : cases) {
    SCOPED_TRACE(in ? in->size() : 99);
    const PackedPath path(in);
    EXPECT_EQ(path.has_value(), in.has_value());
    ASSERT_EQ(path.size(), in ? in->size() : 0u);
    // Read back operator by operator, bit for bit (NaN included).
    std::optional<Ops> back = path.to_optional();
    ASSERT_EQ(back.has_value(), in.has_value());
    for (size_t i = 0; in && i < in->size(); ++i) {
      EXPECT_EQ(path[i].command, (*in)[i].first);
      ASSERT_EQ(path[i].points.size(), (*in)[i].second.size());
      ASSERT_EQ((*back)[i].second.size(), (*in)[i].second.size());
      const size_t bytes = (*in)[i].second.size() * sizeof(PackedPath::Point);
      if (bytes == 0) continue;
      EXPECT_EQ(0, std::memcmp(path[i].points.data(), (*in)[i].second.data(), bytes));
      EXPECT_EQ(0, std::memcmp((*back)[i].second.data(), (*in)[i].second.data(), bytes));
    }
    PackedPath copy = path;
    PackedPath moved = std::move(copy);
    EXPECT_FALSE(copy.has_value());
    EXPECT_EQ(moved.size(), path.size());
  }
  // Equality reads the operators, not the handles; it is that of the lists
  // (a NaN point is unequal to itself).
  const Ops line{{'m', {{1, 2}}}, {'l', {{3, 4}}}};
  EXPECT_EQ(PackedPath(line), PackedPath(line));
  EXPECT_TRUE(PackedPath(line) == line);
  EXPECT_NE(PackedPath(line), PackedPath(Ops{{'m', {{1, 2}}}, {'m', {{3, 4}}}}));
  // The same points split otherwise between the operators differ.
  EXPECT_NE(PackedPath(line), PackedPath(Ops{{'m', {{1, 2}, {3, 4}}}, {'l', {}}}));
  EXPECT_NE(PackedPath(Ops{}), PackedPath());  // absent is not an empty path
  EXPECT_TRUE(PackedPath() == std::nullopt);
  EXPECT_FALSE(PackedPath(Ops{{'l', {{nan, 0}}}}) == (Ops{{'l', {{nan, 0}}}}));
  int n = 0;
  for (PackedPath::Op op : PackedPath(line)) n += static_cast<int>(op.points.size());
  EXPECT_EQ(n, 2);
}

TEST(PackedPathTest, BuilderKeepsWhatWasAddedWithinItsCounts) {
  using Ops = std::vector<PackedPath::ListOp>;
  struct Case {
    const char* name;
    size_t ops, points;  // announced
    Ops added;
    Ops want;
  };
  const Case cases[] = {
      {"exact", 3, 4, {{'m', {{1, 1}}}, {'c', {{2, 2}, {3, 3}, {4, 4}}}, {'h', {}}},
       {{'m', {{1, 1}}}, {'c', {{2, 2}, {3, 3}, {4, 4}}}, {'h', {}}}},
      // Fewer than announced: the letters and points move to their places.
      {"fewer", 9, 9, {{'m', {{1, 1}}}, {'l', {{2, 2}}}}, {{'m', {{1, 1}}}, {'l', {{2, 2}}}}},
      {"none", 4, 4, {}, {}},
      // More than announced: the rest is dropped, never written past the block.
      {"more operators", 1, 5, {{'m', {{1, 1}}}, {'l', {{2, 2}}}}, {{'m', {{1, 1}}}}},
      {"more points", 2, 1, {{'m', {{1, 1}}}, {'l', {{2, 2}}}}, {{'m', {{1, 1}}}, {'l', {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackedPath::Builder b(c.ops, c.points);
    for (const auto& [command, points] : c.added) {
      b.add_op(command);
      for (const auto& p : points) b.add_point(p);
    }
    const PackedPath path = b.finish();
    EXPECT_TRUE(path.has_value());
    EXPECT_EQ(path.to_vector(), c.want);
  }
  // A builder dropped unfinished frees its block (checked by the sanitizer).
  PackedPath::Builder unused(2, 2);
  unused.add_op('m');
}

}  // namespace
}  // namespace vostrel
