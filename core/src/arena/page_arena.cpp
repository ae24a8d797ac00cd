#include "arena/page_arena.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vostrel {

std::span<const double> PageArena::color(ColorId id) const {
  if (id >= colors_.size()) {
    throw std::range_error("page arena: unknown colour id " + std::to_string(id));
  }
  return colors_[id];
}

ColorId PageArena::intern_color(std::span<const double> components) {
  auto it = color_index_.find(components);
  if (it != color_index_.end()) return it->second;
  ColorId id = colors_.size();
  colors_.emplace_back(components.begin(), components.end());
  color_index_.emplace(ColorKey::from_slice(components), id);
  return id;
}

ArenaItemList PageArena::take_page_items() {
  ArenaItemList items(std::move(spare_items_));  // the allocator moves along
  spare_items_ = ArenaItemList(MappedResource::instance());
  return items;
}

void PageArena::recycle_page_items(ArenaItemList&& items) {
  // Only a list of its own memory can outlive a reset; one from the bump
  // blocks is dropped.
  if (items.get_allocator().resource() != MappedResource::instance()) return;
  // A list the page was materialised from comes back emptied: the count
  // noted at the page's end stands for it.
  most_page_items_ = std::max({most_page_items_, items.size(), item_hint_});
  items.clear();
  const std::size_t enough = most_page_items_ + most_page_items_ / 4 + 64;
  if (items.capacity() > enough + enough / 2) {
    items = ArenaItemList(MappedResource::instance());
    items.reserve(enough);
  }
  if (items.capacity() > spare_items_.capacity()) spare_items_ = std::move(items);
}

std::size_t PageArena::bytes_held() const {
  return bump_.bytes_held() + spare_items_.capacity() * sizeof(ArenaItem);
}

void PageArena::reset() {
  bump_.reset();
  interner_ = StringInterner();
  colors_.clear();
  color_index_.clear();
  ++generation_;
}

}  // namespace vostrel
