#include "api/page_scratch_cache.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vostrel {

namespace {

std::mutex& cache_mutex() {
  static std::mutex mu;
  return mu;
}

// Leaked on purpose: a worker may give back after static destruction began.
std::vector<std::unique_ptr<PageScratchCache::Scratch>>& kept_entries() {
  static auto* kept = [] {
    auto* v = new std::vector<std::unique_ptr<PageScratchCache::Scratch>>();
    v->reserve(PageScratchCache::kMaxKept);  // so keeping one never allocates
    return v;
  }();
  return *kept;
}

size_t bytes_of(const PageScratchCache::Scratch& s) {
  return s.arena.bytes_held() + s.layout.bytes_held();
}

}  // namespace

std::unique_ptr<PageScratchCache::Scratch> PageScratchCache::take() {
  {
    std::lock_guard lock(cache_mutex());
    auto& kept = kept_entries();
    if (!kept.empty()) {
      std::unique_ptr<Scratch> s = std::move(kept.back());
      kept.pop_back();
      return s;
    }
  }
  return std::make_unique<Scratch>();
}

void PageScratchCache::give_back(std::unique_ptr<Scratch> scratch) noexcept {
  if (!scratch) return;
  try {
    // Emptied outside the lock: the interned texts and colours go here, and
    // the size hints of this call's document are not carried to the next.
    scratch->arena.reset();
    scratch->arena.note_item_count(0);
    scratch->layout.clear();
    // Kept, the slab it was filling would stay with the process for pages
    // long gone.
    scratch->arena.slabs().retire();
  } catch (...) {
    return;  // no memory to merge the blocks: drop the entry
  }
  const size_t held = bytes_of(*scratch);
  if (held > kMaxKeptBytes) return;
  std::lock_guard lock(cache_mutex());
  auto& kept = kept_entries();
  if (kept.size() < kMaxKept) {
    kept.push_back(std::move(scratch));  // room reserved
    return;
  }
  // Full: the entry that holds the least goes if this one holds more (a
  // worker of a short call that found no page keeps nothing worth keeping).
  auto least = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return bytes_of(*a) < bytes_of(*b);
  });
  // The one let go is freed with the argument, after the lock.
  if (bytes_of(**least) < held) std::swap(*least, scratch);
}

std::size_t PageScratchCache::kept() {
  std::lock_guard lock(cache_mutex());
  return kept_entries().size();
}

}  // namespace vostrel
