// Page arenas and analysis stores kept between calls. A loop of calls on
// small documents would otherwise build every page's items in freshly
// faulted memory, since the allocator hands the previous call's pages back
// to the system. Bounded: a few entries, each dropped once it grew large.
// Only emptied stores are kept; nothing tied to a document (fonts, texts,
// items) survives a call.
#pragma once

#include <cstddef>
#include <memory>

#include "arena/page_arena.h"
#include "layout/analysis/layout_arena.h"

namespace vostrel {

class PageScratchCache {
 public:
  struct Scratch {
    PageArena arena;
    LayoutArena layout;
  };

  // Entries kept at most, and the bytes one entry may hold to be kept.
  static constexpr std::size_t kMaxKept = 2;
  static constexpr std::size_t kMaxKeptBytes = std::size_t{4} << 20;

  // A kept entry, or a new one when none is free. Any thread may call it.
  static std::unique_ptr<Scratch> take();
  // Empties `scratch` and keeps it when it is small enough and there is room,
  // or in the place of a kept entry that holds less; frees it otherwise.
  static void give_back(std::unique_ptr<Scratch> scratch) noexcept;
  // Entries kept now.
  static std::size_t kept();
};

}  // namespace vostrel
