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

// extend() hands out room at the end, several doublings at once if needed;
// release_front() leaves the items from its bound on untouched.
TEST(MappedArrayTest, ExtendAndReleaseFront) {
  MappedArray<char> v;
  EXPECT_EQ(v.extend(0), 0u);
  size_t at = 0;
  for (size_t step : {size_t{10}, size_t{300000}, size_t{5}, size_t{1} << 20}) {
    const size_t first = v.extend(step);
    ASSERT_EQ(first, at);
    for (size_t i = 0; i < step; ++i) v[first + i] = static_cast<char>('a' + (first + i) % 26);
    at += step;
  }
  ASSERT_EQ(v.size(), at);
  ASSERT_TRUE(v.mapped());
  const size_t keep = 300000 + 7;
  v.release_front(keep);
  v.release_front(keep);  // again: nothing more to give back
  for (size_t i = keep; i < at; ++i) {
    ASSERT_EQ(v[i], static_cast<char>('a' + i % 26)) << i;
  }
  // Growing after a release keeps the rest.
  const size_t more = v.extend(size_t{3} << 20);
  EXPECT_EQ(more, at);
  for (size_t i = keep; i < at; ++i) {
    ASSERT_EQ(v[i], static_cast<char>('a' + i % 26)) << i;
  }
}

}  // namespace
}  // namespace vostrel
