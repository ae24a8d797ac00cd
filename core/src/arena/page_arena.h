// Per-page store of collected objects: item lists from a bump allocator,
// texts interned once, colours deduplicated by bit pattern. One arena serves
// one thread and is reset before each page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arena/arena_item.h"
#include "arena/arena_keys.h"
#include "arena/arena_lookup.h"
#include "arena/bump_allocator.h"
#include "arena/color_key.h"
#include "arena/string_interner.h"
#include "utils/mapped_resource.h"
#include "utils/slab_pool.h"

namespace vostrel {

class ArenaContext;

class PageArena final : public ArenaLookup {
 public:
  PageArena() = default;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;

  // Empties the arena for the next page; every key, id and item list of the
  // previous generation becomes invalid.
  void reset();

  StringKey intern(std::string_view text) { return interner_.intern(text); }
  std::string_view resolve(StringKey key) const override { return interner_.resolve(key); }
  // Throws std::range_error for an id this generation did not issue.
  std::span<const double> color(ColorId id) const override;

  // The borrowed view a device writes through.
  ArenaContext context();

  // Counts resets; keys and ids are only meaningful within one generation.
  uint64_t generation() const { return generation_; }
  std::size_t string_count() const { return interner_.size(); }
  std::size_t color_count() const { return colors_.size(); }
  std::size_t color_capacity() const { return colors_.capacity(); }
  const BumpAllocator& bump() const { return bump_; }
  // Bytes the arena keeps across a reset: its bump blocks and spare list.
  std::size_t bytes_held() const;

  // Top-level items of the last page collected here (capped): pages of one
  // document tend to be alike, so the next page's list starts that large
  // instead of growing item by item. Only a capacity hint.
  std::size_t item_hint() const { return item_hint_; }
  void note_item_count(std::size_t n) { item_hint_ = n < kMaxItemHint ? n : kMaxItemHint; }
  static constexpr std::size_t kMaxItemHint = std::size_t{1} << 15;

  // The list a page's top-level items go into. It has memory of its own
  // (mapped when large), not in the bump blocks: a list that grows frees
  // its old buffers, and one handed back (recycle_page_items) keeps its
  // capacity for the next page, so a worker holds one list as large as its
  // largest page rather than bump blocks for every doubling of it.
  ArenaItemList take_page_items();
  // Takes a finished page's list back, empty, for the next take_page_items.
  // Call it before reset(): the items may hold lists in the bump blocks. A
  // list far larger than the largest page seen (the slack of its doublings)
  // is replaced by one just above that page's size.
  void recycle_page_items(ArenaItemList&& items);

  // Where the characters of the pages laid out on this thread are kept (they
  // outlive the arena's reset and the arena itself).
  SlabPool& slabs() { return slabs_; }

 private:
  friend class ArenaContext;

  ColorId intern_color(std::span<const double> components);

  BumpAllocator bump_;
  StringInterner interner_;
  std::vector<std::vector<double>> colors_;
  std::unordered_map<ColorKey, ColorId, ColorKeyHash, ColorKeyEqual> color_index_;
  uint64_t generation_ = 0;
  std::size_t item_hint_ = 0;
  ArenaItemList spare_items_ = ArenaItemList(MappedResource::instance());
  std::size_t most_page_items_ = 0;  // the largest page list recycled
  SlabPool slabs_;
};

// A device's view of a PageArena. It borrows the arena: nothing else may use
// the arena while a view is in use.
class ArenaContext final : public ArenaLookup {
 public:
  explicit ArenaContext(PageArena& arena) : arena_(&arena) {}

  std::pmr::memory_resource* bump() const { return &arena_->bump_; }
  StringKey intern(std::string_view text) { return arena_->intern(text); }
  ColorId intern_color(std::span<const double> components) {
    return arena_->intern_color(components);
  }
  std::string_view resolve(StringKey key) const override { return arena_->resolve(key); }
  std::span<const double> color(ColorId id) const override { return arena_->color(id); }

  PageArena& arena() const { return *arena_; }
  uint64_t generation() const { return arena_->generation(); }

 private:
  PageArena* arena_;
};

inline ArenaContext PageArena::context() { return ArenaContext(*this); }

}  // namespace vostrel
