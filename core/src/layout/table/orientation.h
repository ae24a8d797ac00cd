// The direction of a ruling edge; slanted segments have none.
#pragma once

#include <cstdint>

namespace vostrel {

enum class Orientation : uint8_t { Horizontal, Vertical };

}  // namespace vostrel
