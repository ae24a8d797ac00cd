#include "utils/slab_pool.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "utils/prefault.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vostrel {

// The start of every slab: the count of its blocks plus one for each pool
// that holds it open.
struct SlabPool::Slab {
  std::atomic<std::size_t> refs{1};
};

namespace {

// Sixteen bytes in front of every block say where it came from.
struct BlockHeader {
  void* slab = nullptr;       // the block's slab, or null
  std::size_t mapped = 0;     // bytes of its own mapping (from the header), or 0 for the heap
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::size_t kHeaderBytes = sizeof(BlockHeader);
constexpr std::size_t kSlabHeaderBytes = 64;
constexpr std::size_t kPageBytes = 4096;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

void* with_header(void* at, void* slab, std::size_t mapped) {
  auto* h = static_cast<BlockHeader*>(at);
  h->slab = slab;
  h->mapped = mapped;
  return static_cast<char*>(at) + kHeaderBytes;
}

BlockHeader* header_of(const void* p) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                        kHeaderBytes);
}

#if defined(__linux__)
// `bytes` (a multiple of the page size) starting on a huge-page boundary,
// backed at once, or null.
void* map_aligned(std::size_t bytes) {
  const std::size_t span = bytes + SlabPool::kSlabBytes;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = round_up(start, SlabPool::kSlabBytes);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  prefault_for_write(p, bytes);
  return p;
}
#endif

}  // namespace

void SlabPool::release(Slab* slab) noexcept {
  if (slab->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
#if defined(__linux__)
  ::munmap(slab, kSlabBytes);
#endif
}

SlabPool::~SlabPool() {
  for (Open& o : open_) {
    if (o.slab) release(o.slab);
  }
}

void* SlabPool::allocate_heap(std::size_t n) {
  if (n > std::numeric_limits<std::size_t>::max() - kHeaderBytes) throw std::bad_alloc();
  void* at = std::aligned_alloc(16, round_up(n + kHeaderBytes, 16));
  if (at == nullptr) throw std::bad_alloc();
  prefault_for_write(at, n + kHeaderBytes);
  return with_header(at, nullptr, 0);
}

void* SlabPool::allocate_own_mapping(std::size_t n) {
#if defined(__linux__)
  const std::size_t bytes = round_up(n + kHeaderBytes, kPageBytes);
  void* at = map_aligned(bytes);
  if (at == nullptr) throw std::bad_alloc();
  return with_header(at, nullptr, bytes);
#else
  return allocate_heap(n);
#endif
}

void* SlabPool::allocate(std::size_t n) {
#if defined(__linux__)
  if (n < kMinSlabBlock) return allocate_heap(n);
  if (n > kMaxSlabBlock) return allocate_own_mapping(n);
  const std::size_t need = round_up(n + kHeaderBytes, 64);
  Open* fit = nullptr;
  for (Open& o : open_) {
    if (o.slab && kSlabBytes - o.used >= need && (!fit || o.used > fit->used)) fit = &o;
  }
  if (!fit) {
    // A new slab in place of an empty entry, or of the one with least room.
    fit = &open_[0];
    for (Open& o : open_) {
      if (!o.slab || (fit->slab && o.used > fit->used)) fit = &o;
      if (!o.slab) break;
    }
    void* p = map_aligned(kSlabBytes);
    if (p == nullptr) return allocate_heap(n);
    if (fit->slab) release(fit->slab);
    fit->slab = new (p) Slab();
    fit->used = kSlabHeaderBytes;
  }
  char* at = reinterpret_cast<char*>(fit->slab) + fit->used;
  fit->used += need;
  fit->slab->refs.fetch_add(1, std::memory_order_relaxed);
  return with_header(at, fit->slab, 0);
#else
  return allocate_heap(n);
#endif
}

void SlabPool::deallocate(void* p) noexcept {
  if (p == nullptr) return;
  BlockHeader* h = header_of(p);
  if (h->slab) {
    release(static_cast<Slab*>(h->slab));
    return;
  }
#if defined(__linux__)
  if (h->mapped) {
    ::munmap(h, h->mapped);
    return;
  }
#endif
  std::free(h);
}

std::size_t SlabPool::open_slabs() const {
  std::size_t n = 0;
  for (const Open& o : open_) n += o.slab != nullptr;
  return n;
}

bool SlabPool::in_slab(const void* p) noexcept { return header_of(p)->slab != nullptr; }

}  // namespace vostrel
