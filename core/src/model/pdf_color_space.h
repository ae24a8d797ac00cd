// PDFColorSpace: a colour space name with its number of components, and the
// built-in table of colour spaces known by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/pdf_object.h"

namespace vostrel {

struct PDFColorSpace {
  std::string name;
  size_t ncomponents = 1;

  PDFColorSpace() : name("DeviceGray") {}
  PDFColorSpace(std::string_view n, size_t components) : name(n), ncomponents(components) {}
  bool operator==(const PDFColorSpace&) const = default;
};

using ColorSpaceTable = std::unordered_map<std::string, PDFColorSpace, NameHash, std::equal_to<>>;

// The nine predefined spaces (DeviceGray, CalRGB, CalGray, Lab, DeviceRGB,
// DeviceCMYK, Separation, Indexed, Pattern); built once, never destroyed.
const ColorSpaceTable& PREDEFINED_COLORSPACE();

// The entry for `name`, or null.
const PDFColorSpace* find_predefined_colorspace(std::string_view name);

}  // namespace vostrel
