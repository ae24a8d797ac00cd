// A container being filled by a device: the page, or an open figure.
#pragma once

#include <memory_resource>
#include <utility>

#include "arena/arena_item.h"

namespace vostrel {

struct ArenaContainer {
  ArenaContainer(const ArenaBox& box, std::pmr::memory_resource* resource)
      : bbox(box), items(resource) {}
  ArenaContainer(const ArenaBox& box, ArenaItemList&& list) : bbox(box), items(std::move(list)) {}

  void add(ArenaItem item) { items.push_back(std::move(item)); }

  ArenaBox bbox;
  ArenaItemList items;
};

}  // namespace vostrel
