// Keys and ids that arena items carry in place of texts and colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel {

// Key of an interned text: handed out from 1, so 0 never names a text.
using StringKey = uint32_t;

// Index of an interned colour in the arena's colour table, from 0.
using ColorId = std::size_t;

}  // namespace vostrel
