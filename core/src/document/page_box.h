#pragma once

#include <array>

namespace vostrel {

// A page box: four reals in stored order (x0, y0, x1, y1 by convention; not
// normalised).
using PageBox = std::array<double, 4>;

}  // namespace vostrel
