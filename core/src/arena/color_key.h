// Lookup key of an interned colour: the bit patterns of its components, so
// that +0.0 and -0.0 differ and equal NaN patterns match.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vostrel {

struct ColorKey {
  std::vector<uint64_t> bits;

  static ColorKey from_slice(std::span<const double> components) {
    ColorKey key;
    key.bits.reserve(components.size());
    for (double c : components) key.bits.push_back(std::bit_cast<uint64_t>(c));
    return key;
  }

  bool operator==(const ColorKey&) const = default;
};

// Hash and equality that also accept a plain component list, so a colour
// can be looked up without building a key first.
struct ColorKeyHash {
  using is_transparent = void;

  static std::size_t mix(std::size_t h, uint64_t v) {
    h ^= static_cast<std::size_t>(v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    return h;
  }
  std::size_t operator()(const ColorKey& key) const {
    std::size_t h = key.bits.size();
    for (uint64_t b : key.bits) h = mix(h, b);
    return h;
  }
  std::size_t operator()(std::span<const double> components) const {
    std::size_t h = components.size();
    for (double c : components) h = mix(h, std::bit_cast<uint64_t>(c));
    return h;
  }
};

struct ColorKeyEqual {
  using is_transparent = void;

  bool operator()(const ColorKey& a, const ColorKey& b) const { return a.bits == b.bits; }
  bool operator()(std::span<const double> a, const ColorKey& b) const { return (*this)(b, a); }
  bool operator()(const ColorKey& a, std::span<const double> b) const {
    if (a.bits.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (a.bits[i] != std::bit_cast<uint64_t>(b[i])) return false;
    }
    return true;
  }
};

}  // namespace vostrel
