#include "utils/mapped_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vostrel {
namespace {

struct Item {
  uint64_t a;
  uint32_t b;
  uint32_t c;
};

Item item_at(size_t i) {
  return Item{i * 7919, static_cast<uint32_t>(i), static_cast<uint32_t>(~i)};
}

void expect_items(MappedArray<Item>& v, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    ASSERT_EQ(v[i].a, i * 7919) << i;
    ASSERT_EQ(v[i].b, static_cast<uint32_t>(i)) << i;
    ASSERT_EQ(v[i].c, static_cast<uint32_t>(~i)) << i;
  }
}

// Items survive every kind of growth: in the heap, the move to mapped pages
// and remapping; dropping from the end and pushing again reuses the room.
TEST(MappedArrayTest, ItemsSurviveGrowthAcrossTheMappingThreshold) {
  MappedArray<Item> v;
  const size_t n = 4 * MappedArray<Item>::kMapBytes / sizeof(Item);
  bool was_heap = false;
  for (size_t i = 0; i < n; ++i) {
    v.push_back(item_at(i));
    if (!v.mapped()) was_heap = true;
  }
  EXPECT_TRUE(was_heap);
  EXPECT_TRUE(v.mapped());
  ASSERT_EQ(v.size(), n);
  expect_items(v, 0, n);

  v.truncate(v.begin() + n / 2);
  v.pop_back();
  ASSERT_EQ(v.size(), n / 2 - 1);
  const size_t cap = v.capacity();
  for (size_t i = n / 2 - 1; i < n; ++i) v.push_back(item_at(i));
  EXPECT_EQ(v.capacity(), cap);
  expect_items(v, 0, n);
}

}  // namespace
}  // namespace vostrel
