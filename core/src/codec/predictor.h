// Row predictors of the Flate and LZW filters (PNG filter types and the TIFF
// horizontal-differencing predictor 2).
#pragma once

#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel {

// The PNG Paeth predictor: the nearest of left, up and upper-left to
// left + up - upper-left, ties resolved in that order.
uint8_t paeth_predictor(uint8_t left, uint8_t up, uint8_t upper_left);

// Undoes PNG row filters. Rows are one filter-type byte followed by
// ceil(columns * colors * bits / 8) data bytes; an incomplete final row is
// dropped. Parameters whose row length overflows or exceeds the data give an
// empty result, so no size taken from the file is allocated unchecked.
Bytes apply_png_predictor(ByteView data, size_t columns, size_t colors, size_t bits_per_component);

// Undoes the TIFF predictor 2 (horizontal differencing) for 8- and 16-bit
// components; other component sizes are returned unchanged. A final partial
// row is kept as stored.
Bytes apply_tiff_predictor(ByteView data, size_t columns, size_t colors, size_t bits_per_component);

}  // namespace vostrel
