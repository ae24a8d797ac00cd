// Large blocks that outlive their page (a page's characters), laid end to end
// in huge pages. Every such block is fresh memory, and on a virtual machine
// the first write to each small page costs more than filling it: here a
// block is backed two megabytes (a slab) at a time. Blocks follow each other
// with no gap, across slab boundaries, so no slab is left part empty; a slab
// goes back to the system when the last block on it is freed, on any thread.
//
// A pool serves one thread at a time; blocks may be freed anywhere. Blocks
// too small to pay for a slab come from the heap, blocks too large for a
// region get a mapping of their own.
#pragma once

#include <cstddef>

namespace vostrel {

class SlabPool {
 public:
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
  // Slabs per region: address space taken at once, backed slab by slab.
  static constexpr std::size_t kRegionSlabs = 128;
  static constexpr std::size_t kRegionBytes = kSlabBytes * kRegionSlabs;
  // Smaller blocks go to the heap.
  static constexpr std::size_t kMinSlabBlock = std::size_t{64} << 10;
  // Larger blocks get a mapping of their own.
  static constexpr std::size_t kMaxSlabBlock = kRegionBytes / 8;

  SlabPool() = default;
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;
  ~SlabPool() { retire(); }

  // `n` bytes aligned to 16, from this pool; throws std::bad_alloc.
  void* allocate(std::size_t n);
  // The same, except that a small block also comes from the region the pool
  // has open, when it has one: a block that belongs with the one before it
  // (a page's other kept lists) then sits beside it in the same slabs.
  void* allocate_packed(std::size_t n);
  // `n` bytes aligned to 16 from the heap (large ones backed at once).
  static void* allocate_heap(std::size_t n);
  // Frees a block of either kind; null is ignored.
  static void deallocate(void* p) noexcept;

  // Whether the block lies in slabs (for tests).
  static bool in_slab(const void* p) noexcept;

  // Lets go of the open region: the slabs it never reached are unmapped, and
  // the one it was filling goes with the last block on it. The next block
  // opens a new region.
  void retire() noexcept;

 private:
  struct Region;

  void* allocate_in_region(std::size_t n);
  void* allocate_own_mapping(std::size_t n);

  Region* region_ = nullptr;
  std::size_t used_ = 0;  // bytes of the region handed out
  std::size_t held_ = 0;  // the slab the pool holds while it fills it
};

}  // namespace vostrel
