// A container being filled by a device: the page, or an open figure.
#pragma once

#include <memory_resource>
#include <utility>

#include "arena/arena_item.h"

namespace vostrel {

struct ArenaContainer {
  ArenaContainer(const ArenaBox& box, std::pmr::memory_resource* resource)
      : bbox(box), items(resource), text_chars(resource) {}
  ArenaContainer(const ArenaBox& box, ArenaItemList&& list)
      : bbox(box), items(std::move(list)), text_chars(items.get_allocator().resource()) {}

  void add(ArenaItem item) { items.push_back(std::move(item)); }

  ArenaBox bbox;
  ArenaItemList items;
  ArenaTextCharList text_chars;  // see ArenaFigure::text_chars
};

}  // namespace vostrel
