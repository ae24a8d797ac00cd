#include "utils/slab_pool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "utils/prefault.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vostrel {

// The counts of a region, kept apart from its slabs: per slab, the blocks on
// it (plus one while the pool fills it); for the region, the sum of them plus
// one while a pool has it open. A slab is unmapped when its count drops to
// zero, the record when the region's does.
struct SlabPool::Region {
  char* base = nullptr;
  std::atomic<std::size_t> refs{1};
  std::array<std::atomic<uint32_t>, kRegionSlabs> slab_refs{};

  void acquire(std::size_t first, std::size_t last) noexcept {
    for (std::size_t s = first; s <= last; ++s) slab_refs[s].fetch_add(1, std::memory_order_relaxed);
    refs.fetch_add(last - first + 1, std::memory_order_relaxed);
  }
  // May delete the region.
  void release(std::size_t first, std::size_t last) noexcept {
    for (std::size_t s = first; s <= last; ++s) {
      if (slab_refs[s].fetch_sub(1, std::memory_order_acq_rel) == 1) unmap(s, 1);
    }
    drop(last - first + 1);
  }
  void drop(std::size_t n) noexcept {
    if (refs.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
  }
  void unmap(std::size_t first, std::size_t count) const noexcept {
#if defined(__linux__)
    if (count) ::munmap(base + first * kSlabBytes, count * kSlabBytes);
#endif
  }
};

namespace {

// Sixteen bytes in front of every block say where it came from.
struct BlockHeader {
  void* region = nullptr;  // the block's region, or null
  // In a region: its first slab, and its last in the high half. Otherwise the
  // bytes of its own mapping (from the header), or 0 for the heap.
  std::size_t info = 0;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::size_t kHeaderBytes = sizeof(BlockHeader);
constexpr std::size_t kPageBytes = 4096;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

void* with_header(void* at, void* region, std::size_t info) {
  auto* h = static_cast<BlockHeader*>(at);
  h->region = region;
  h->info = info;
  return static_cast<char*>(at) + kHeaderBytes;
}

BlockHeader* header_of(const void* p) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                        kHeaderBytes);
}

#if defined(__linux__)
// `bytes` (a multiple of the page size) of address space starting on a slab
// boundary, in huge pages where the system has them; null on failure.
char* map_aligned(std::size_t bytes) {
  const std::size_t span = bytes + SlabPool::kSlabBytes;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = round_up(start, SlabPool::kSlabBytes);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + bytes) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  }
  char* p = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}
#endif

}  // namespace

void* SlabPool::allocate_heap(std::size_t n) {
  if (n > std::numeric_limits<std::size_t>::max() - 2 * kHeaderBytes) throw std::bad_alloc();
  void* at = std::aligned_alloc(16, round_up(n + kHeaderBytes, 16));
  if (at == nullptr) throw std::bad_alloc();
  prefault_for_write(at, n + kHeaderBytes);
  return with_header(at, nullptr, 0);
}

void* SlabPool::allocate_own_mapping(std::size_t n) {
#if defined(__linux__)
  if (n > std::numeric_limits<std::size_t>::max() - 2 * kPageBytes) throw std::bad_alloc();
  const std::size_t bytes = round_up(n + kHeaderBytes, kPageBytes);
  char* at = map_aligned(bytes);
  if (at == nullptr) throw std::bad_alloc();
  prefault_for_write(at, bytes);
  return with_header(at, nullptr, bytes);
#else
  return allocate_heap(n);
#endif
}

void SlabPool::retire() noexcept {
  if (!region_) return;
  // The slabs after the held one were never handed out.
  region_->unmap(held_ + 1, kRegionSlabs - held_ - 1);
  region_->release(held_, held_);
  region_->drop(1);
  region_ = nullptr;
  used_ = 0;
  held_ = 0;
}

void* SlabPool::allocate_packed(std::size_t n) {
  if (n < kMinSlabBlock && region_ == nullptr) return allocate_heap(n);
  return allocate_in_region(n);
}

void* SlabPool::allocate(std::size_t n) {
  if (n < kMinSlabBlock) return allocate_heap(n);
  return allocate_in_region(n);
}

void* SlabPool::allocate_in_region(std::size_t n) {
#if defined(__linux__)
  if (n > kMaxSlabBlock) return allocate_own_mapping(n);
  const std::size_t need = round_up(n + kHeaderBytes, 64);
  if (region_ && used_ + need > kRegionBytes) retire();
  if (!region_) {
    char* base = map_aligned(kRegionBytes);
    if (base == nullptr) return allocate_heap(n);
    region_ = new Region();
    region_->base = base;
    used_ = 0;
    held_ = 0;
    region_->acquire(0, 0);
  }
  const std::size_t first = used_ / kSlabBytes;
  const std::size_t last = (used_ + need - 1) / kSlabBytes;
  char* at = region_->base + used_;
  region_->acquire(first, last);
  used_ += need;
  // Hold the slab the next block starts on, then let go of the old one.
  const std::size_t next = used_ / kSlabBytes;
  if (next != held_ && next < kRegionSlabs) {
    region_->acquire(next, next);
    region_->release(held_, held_);
    held_ = next;
  }
  prefault_for_write(at, need);
  return with_header(at, region_, first | last << 32);
#else
  return allocate_heap(n);
#endif
}

void SlabPool::deallocate(void* p) noexcept {
  if (p == nullptr) return;
  BlockHeader* h = header_of(p);
  if (h->region) {
    static_cast<Region*>(h->region)->release(h->info & 0xFFFFFFFFu, h->info >> 32);
    return;
  }
#if defined(__linux__)
  if (h->info) {
    ::munmap(h, h->info);
    return;
  }
#endif
  std::free(h);
}

bool SlabPool::in_slab(const void* p) noexcept { return header_of(p)->region != nullptr; }

}  // namespace vostrel
