#include "arena/page_arena.h"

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

void PageArena::reset() {
  bump_.reset();
  interner_ = StringInterner();
  colors_.clear();
  color_index_.clear();
  ++generation_;
}

}  // namespace vostrel
