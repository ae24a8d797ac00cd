// Asks the system to back a fresh block with memory at once, before it is
// written. A block that a page keeps (its characters) is new memory on every
// page, and taking its pages one fault at a time costs more than filling it
// on a virtual machine; one call maps them all.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vostrel {

// Blocks smaller than this are left to fault in as they are written.
inline constexpr std::size_t kPrefaultMinBytes = std::size_t{64} << 10;

// Only whole pages inside [p, p + n) are touched. Failure (an older system)
// is harmless: the pages then fault in on first write as usual.
inline void prefault_for_write(void* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (p == nullptr || n < kPrefaultMinBytes) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace vostrel
