// Identifiers of table extraction: positions in the finder's character list
// and in the intersection store's edge lists, and the exact key of a box.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>

#include "layout/table/bbox.h"

namespace vostrel {

namespace table {
// A position in the finder's character list.
struct CharId {
  std::size_t value = 0;
  auto operator<=>(const CharId&) const = default;
};
}  // namespace table

// A position in the intersection store's vertical (horizontal) edge list.
struct VEdgeId {
  std::size_t value = 0;
  auto operator<=>(const VEdgeId&) const = default;
};
struct HEdgeId {
  std::size_t value = 0;
  auto operator<=>(const HEdgeId&) const = default;
};

// The bit patterns of a box's four coordinates: equal keys mean bit-identical
// boxes (so -0.0 and +0.0 differ here, unlike KeyF64).
struct BBoxKey {
  std::array<uint64_t, 4> bits{};

  static BBoxKey of(const BBox& b) {
    return BBoxKey{{std::bit_cast<uint64_t>(b.x0), std::bit_cast<uint64_t>(b.top),
                    std::bit_cast<uint64_t>(b.x1), std::bit_cast<uint64_t>(b.bottom)}};
  }
  bool operator==(const BBoxKey&) const = default;
};

struct BBoxKeyHash {
  std::size_t operator()(const BBoxKey& k) const {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (uint64_t w : k.bits) {
      h ^= w;
      h *= 0x100000001B3ULL;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }
};

}  // namespace vostrel
