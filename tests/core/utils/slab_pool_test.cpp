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

// Every size class (heap, shared slab, own mapping) gives writable, aligned,
// separate blocks; only the middle class shares slabs.
TEST(SlabPoolTest, SizeClassesGiveSeparateAlignedBlocks) {
  SlabPool pool;
  const std::size_t sizes[] = {1,           100,         SlabPool::kMinSlabBlock - 1,
                               SlabPool::kMinSlabBlock, 300 * kKiB, 300 * kKiB,
                               SlabPool::kMaxSlabBlock, SlabPool::kMaxSlabBlock + 1,
                               5 * SlabPool::kSlabBytes / 2};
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
  // Two 300 KiB blocks share a slab.
  EXPECT_EQ(slab_of(blocks[4].p), slab_of(blocks[5].p));
  for (const Block& b : blocks) SlabPool::deallocate(b.p);
  SlabPool::deallocate(nullptr);
}

#if defined(__linux__)
// A slab is given back when its last block goes, whether the pool or a block
// goes last, and blocks may be freed on another thread.
TEST(SlabPoolTest, SlabLivesUntilItsLastBlockIsFreed) {
  std::vector<Block> blocks;
  {
    SlabPool pool;
    for (unsigned char i = 0; i < 3; ++i) {
      blocks.push_back({static_cast<unsigned char*>(pool.allocate(200 * kKiB)), 200 * kKiB, i});
      blocks.back().fill();
    }
  }
  const std::uintptr_t slab = slab_of(blocks[0].p);
  for (const Block& b : blocks) ASSERT_EQ(slab_of(b.p), slab);
  // The pool is gone; the blocks hold the slab.
  SlabPool::deallocate(blocks[0].p);
  EXPECT_TRUE(blocks[1].intact());
  EXPECT_TRUE(blocks[2].intact());
  std::thread([&] { SlabPool::deallocate(blocks[1].p); }).join();
  EXPECT_TRUE(mapped(slab));
  EXPECT_TRUE(blocks[2].intact());
  SlabPool::deallocate(blocks[2].p);
  EXPECT_FALSE(mapped(slab));

  // The other order: blocks first, then the pool.
  auto pool = std::make_unique<SlabPool>();
  void* p = pool->allocate(200 * kKiB);
  const std::uintptr_t second = slab_of(p);
  SlabPool::deallocate(p);
  EXPECT_TRUE(mapped(second));
  pool.reset();
  EXPECT_FALSE(mapped(second));
}

// Blocks of a page's typical size fill their slabs: a block that fits no open
// slab opens another rather than leaving slabs half empty, and no more than
// the open slabs stay held by the pool.
TEST(SlabPoolTest, BlocksFillSlabsBeforeOpeningMore) {
  SlabPool pool;
  std::vector<void*> blocks;
  std::set<std::uintptr_t> slabs;
  std::size_t bytes = 0;
  // Sizes that do not divide a slab evenly.
  const std::size_t sizes[] = {300 * kKiB, 700 * kKiB, 90 * kKiB, 450 * kKiB, 1000 * kKiB};
  for (int i = 0; i < 100; ++i) {
    const std::size_t n = sizes[i % 5];
    blocks.push_back(pool.allocate(n));
    bytes += n;
    slabs.insert(slab_of(blocks.back()));
    EXPECT_LE(pool.open_slabs(), SlabPool::kOpenSlabs);
  }
  const std::size_t least = (bytes + SlabPool::kSlabBytes - 1) / SlabPool::kSlabBytes;
  EXPECT_GE(slabs.size(), least);
  EXPECT_LE(slabs.size(), least + least / 5 + 1);  // under a fifth left unused
  for (void* p : blocks) SlabPool::deallocate(p);
  std::size_t still_mapped = 0;
  for (std::uintptr_t s : slabs) still_mapped += mapped(s);
  EXPECT_EQ(still_mapped, pool.open_slabs());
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
}

}  // namespace
}  // namespace vostrel
