// Large blocks that outlive their page (a page's characters) from shared
// slabs of huge pages. Every such block is fresh memory, and on a virtual
// machine the first write to each small page costs more than filling it: a
// slab is mapped and backed in one go, two megabytes at a time. A slab goes
// back to the system when its last block is freed, on any thread.
//
// A pool serves one thread at a time; blocks may be freed anywhere. Blocks
// too small to pay for a share of a slab come from the heap, blocks too large
// to share one get a mapping of their own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace vostrel {

class SlabPool {
 public:
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
  // Smaller blocks go to the heap.
  static constexpr std::size_t kMinSlabBlock = std::size_t{64} << 10;
  // Larger blocks get a mapping of their own.
  static constexpr std::size_t kMaxSlabBlock = std::size_t{1} << 20;
  // Slabs kept open for blocks at once: a block that fits none opens a new
  // one in place of the fullest, so a slab rarely ends with much room left.
  static constexpr std::size_t kOpenSlabs = 2;

  SlabPool() = default;
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;
  ~SlabPool();

  // `n` bytes aligned to 16, from this pool; throws std::bad_alloc.
  void* allocate(std::size_t n);
  // `n` bytes aligned to 16 from the heap (large ones backed at once).
  static void* allocate_heap(std::size_t n);
  // Frees a block of either kind; null is ignored.
  static void deallocate(void* p) noexcept;

  // Slabs this pool holds open (for tests).
  std::size_t open_slabs() const;
  // Whether the block lies in a slab (for tests).
  static bool in_slab(const void* p) noexcept;

 private:
  struct Slab;
  struct Open {
    Slab* slab = nullptr;
    std::size_t used = 0;  // bytes taken from the slab's start
  };

  void* allocate_own_mapping(std::size_t n);
  static void release(Slab* slab) noexcept;

  std::array<Open, kOpenSlabs> open_{};
};

}  // namespace vostrel
