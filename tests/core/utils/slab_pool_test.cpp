#include "utils/slab_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "utils/slab_allocator.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vostrel {
namespace {

constexpr std::size_t kKiB = 1024;

std::uintptr_t slab_of(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) & ~(SlabPool::kSlabBytes - 1);
}

#if defined(__linux__)
// Whether the page holding `addr` is mapped in this process.
bool mapped(std::uintptr_t addr) {
  unsigned char v = 0;
  return ::mincore(reinterpret_cast<void*>(addr & ~std::uintptr_t{4095}), 4096, &v) == 0;
}

// Whether the page holding `addr` is backed by memory now.
bool resident(std::uintptr_t addr) {
  unsigned char v = 0;
  return ::mincore(reinterpret_cast<void*>(addr & ~std::uintptr_t{4095}), 4096, &v) == 0 &&
         (v & 1) != 0;
}
#endif

// Fills a block with a pattern of its own and checks it back later: blocks
// that overlapped or were given back early would break the pattern.
struct Block {
  unsigned char* p;
  std::size_t n;
  unsigned char seed;
  void fill() const { std::memset(p, seed, n); }
  bool intact() const {
    for (std::size_t i = 0; i < n; i += 997) {
      if (p[i] != seed) return false;
    }
    return p[n - 1] == seed;
  }
};

// Every size class (heap, slabs, own mapping) gives writable, aligned,
// separate blocks; blocks in slabs follow each other with no gap.
TEST(SlabPoolTest, SizeClassesGiveSeparateAlignedBlocks) {
  SlabPool pool;
  const std::size_t sizes[] = {1,
                               100,
                               SlabPool::kMinSlabBlock - 1,
                               SlabPool::kMinSlabBlock,
                               300 * kKiB,
                               300 * kKiB + 5,
                               5 * SlabPool::kSlabBytes / 2,
                               SlabPool::kMaxSlabBlock + 1};
  std::vector<Block> blocks;
  unsigned char seed = 1;
  for (std::size_t n : sizes) {
    auto* p = static_cast<unsigned char*>(pool.allocate(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << n;
    const bool shared = n >= SlabPool::kMinSlabBlock && n <= SlabPool::kMaxSlabBlock;
    EXPECT_EQ(SlabPool::in_slab(p), shared) << n;
    blocks.push_back({p, n, seed++});
    blocks.back().fill();
  }
  for (const Block& b : blocks) EXPECT_TRUE(b.intact()) << b.n;
  // Each block, with its 16-byte header rounded to 64, right after the last.
  EXPECT_EQ(blocks[4].p, blocks[3].p + SlabPool::kMinSlabBlock + 64 - 16 + 16);
  EXPECT_EQ(blocks[5].p, blocks[4].p + 300 * kKiB + 64);
  for (const Block& b : blocks) SlabPool::deallocate(b.p);
  SlabPool::deallocate(nullptr);
}

// A packed block of any size joins the region the pool has open, right
// after the block before it; with no region open a small one comes from
// the heap, and a large one opens a region as allocate would.
TEST(SlabPoolTest, PackedBlocksJoinTheOpenRegion) {
  SlabPool pool;
  auto* alone = static_cast<unsigned char*>(pool.allocate_packed(100));
  EXPECT_FALSE(SlabPool::in_slab(alone));
  auto* big = static_cast<unsigned char*>(pool.allocate_packed(SlabPool::kMinSlabBlock));
  ASSERT_TRUE(SlabPool::in_slab(big));
  std::vector<Block> blocks{{alone, 100, 1}, {big, SlabPool::kMinSlabBlock, 2}};
  for (const Block& b : blocks) b.fill();
  unsigned char* next = big + SlabPool::kMinSlabBlock + 64;
  unsigned char seed = 3;
  for (std::size_t n : {std::size_t{1}, std::size_t{100}, SlabPool::kMinSlabBlock - 1}) {
    auto* p = static_cast<unsigned char*>(pool.allocate_packed(n));
    EXPECT_TRUE(SlabPool::in_slab(p)) << n;
    EXPECT_EQ(p, next) << n;
    next = p + (n + 16 + 63) / 64 * 64;
    blocks.push_back({p, n, seed++});
    blocks.back().fill();
  }
  // Plain blocks keep their rule.
  void* small = pool.allocate(100);
  EXPECT_FALSE(SlabPool::in_slab(small));
  for (const Block& b : blocks) EXPECT_TRUE(b.intact()) << b.n;
  for (const Block& b : blocks) SlabPool::deallocate(b.p);
  SlabPool::deallocate(small);
}

#if defined(__linux__)
// A slab is given back when the last block on it goes (a block may lie on
// two), whether the pool or a block goes last; blocks may be freed on
// another thread, and the slabs the pool never reached go with the pool.
TEST(SlabPoolTest, SlabLivesUntilItsLastBlockIsFreed) {
  std::vector<Block> blocks;
  auto pool = std::make_unique<SlabPool>();
  for (unsigned char i = 0; i < 3; ++i) {
    blocks.push_back({static_cast<unsigned char*>(pool->allocate(900 * kKiB)), 900 * kKiB, i});
    blocks.back().fill();
  }
  const std::uintptr_t slab0 = slab_of(blocks[0].p);
  const std::uintptr_t slab1 = slab0 + SlabPool::kSlabBytes;
  const std::uintptr_t slab2 = slab1 + SlabPool::kSlabBytes;
  ASSERT_EQ(slab_of(blocks[1].p), slab0);
  ASSERT_EQ(slab_of(blocks[2].p + blocks[2].n - 1), slab1);  // the third lies on both
  SlabPool::deallocate(blocks[0].p);
  SlabPool::deallocate(blocks[1].p);
  EXPECT_TRUE(mapped(slab0));
  EXPECT_TRUE(blocks[2].intact());
  pool.reset();
  EXPECT_FALSE(mapped(slab2));
  EXPECT_TRUE(mapped(slab1));
  EXPECT_TRUE(blocks[2].intact());
  std::thread([&] { SlabPool::deallocate(blocks[2].p); }).join();
  EXPECT_FALSE(mapped(slab0));
  EXPECT_FALSE(mapped(slab1));
}

// Blocks of varied sizes take the slabs their bytes need and no more; freed,
// they leave only the slab the pool is filling.
TEST(SlabPoolTest, BlocksTakeNoMoreSlabsThanTheirBytes) {
  SlabPool pool;
  std::vector<void*> blocks;
  std::size_t bytes = 0;
  const std::size_t sizes[] = {300 * kKiB, 700 * kKiB, 90 * kKiB, 450 * kKiB, 1000 * kKiB};
  for (int i = 0; i < 100; ++i) {
    const std::size_t n = sizes[i % 5];
    blocks.push_back(pool.allocate(n));
    bytes += n + 64;
  }
  const std::uintptr_t base = slab_of(blocks.front());
  const auto resident_slabs = [&] {
    std::size_t n = 0;
    for (std::size_t s = 0; s < SlabPool::kRegionSlabs; ++s) {
      n += resident(base + s * SlabPool::kSlabBytes);
    }
    return n;
  };
  EXPECT_EQ(resident_slabs(), bytes / SlabPool::kSlabBytes + 1);
  for (void* p : blocks) SlabPool::deallocate(p);
  EXPECT_EQ(resident_slabs(), 1u);
}
#endif

// A vector over the allocator keeps its items through growth from the heap
// into slabs and into a mapping of its own.
TEST(SlabPoolTest, VectorGrowsAcrossSizeClasses) {
  SlabPool pool;
  std::vector<uint64_t, SlabAllocator<uint64_t>> v{SlabAllocator<uint64_t>(&pool)};
  const std::size_t n = 3 * SlabPool::kSlabBytes / sizeof(uint64_t);
  for (std::size_t i = 0; i < n; ++i) v.push_back(i * 2654435761u);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(v[i], i * 2654435761u) << i;
  std::vector<uint64_t, SlabAllocator<uint64_t>> heap;  // no pool
  heap.assign(v.begin(), v.begin() + 1000);
  EXPECT_TRUE(std::equal(heap.begin(), heap.end(), v.begin()));
  // A packed allocator is packed in its copies too (a vector rebinds it).
  std::vector<uint16_t, SlabAllocator<uint16_t>> packed{SlabAllocator<uint64_t>(&pool, true)};
  packed.assign(10, 7);
  EXPECT_TRUE(SlabPool::in_slab(packed.data()));
}

}  // namespace
}  // namespace vostrel
