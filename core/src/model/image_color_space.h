// ImageColorSpace: what image export needs to know of an image's colour
// space once names, references and arrays are resolved: its component count,
// whether its samples read as grey or RGB, and for an Indexed space its base
// and lookup table.
#pragma once

#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel {

struct ImageColorSpace {
  // How samples of the space read: as grey levels, as red-green-blue, or as
  // something no bitmap shows directly.
  enum class Model : uint8_t { Gray, Rgb, Other };

  uint32_t ncomponents = 0;  // 0: not known
  Model model = Model::Other;

  // Indexed spaces (ncomponents 1): the base's model and components, the
  // highest index (0 to 255) and the lookup table's bytes, at most
  // (hival + 1) x base_components of them (fewer when the table is short).
  bool indexed = false;
  Model base_model = Model::Other;
  uint32_t base_components = 0;
  int32_t hival = 0;
  Bytes lookup;

  bool known() const { return ncomponents > 0; }
};

}  // namespace vostrel
