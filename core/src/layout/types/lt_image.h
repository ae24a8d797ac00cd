// An image placed on the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/types/lt_component.h"

namespace vostrel {

// Keeps an image's box, name and source attributes as plain values; create() fills them, and box()
// hands out the component it built from the given Box4.
struct LTImage : HasBBox<LTImage> {
  LTComponent component;
  std::string name;
  // Width and height of the image data.
  std::pair<std::optional<int32_t>, std::optional<int32_t>> srcsize;
  bool imagemask = false;
  int32_t bits = 0;
  std::vector<std::string> colorspace;

  const LTComponent& box() const { return component; }

  static LTImage create(std::string_view name, const Box4& b,
                        std::pair<std::optional<int32_t>, std::optional<int32_t>> srcsize,
                        bool imagemask, int32_t bits, std::vector<std::string> colorspace) {
    LTImage im;
    im.component = LTComponent::from_box(b);
    im.name.assign(name);
    im.srcsize = srcsize;
    im.imagemask = imagemask;
    im.bits = bits;
    // The list is taken by value and moved on, so a caller that passes a temporary pays for no
    // copy of its strings.
    im.colorspace = std::move(colorspace);
    return im;
  }

  // Member by member, so two images at the same place with different names are unequal.
  bool operator==(const LTImage&) const = default;
};

}  // namespace vostrel
