// How large an image's decoded data should be, which bounds how far export
// decodes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/filter_spec.h"
#include "model/image_color_space.h"

namespace vostrel::image {

// The largest decoded size export asks for (256 MiB).
inline constexpr uint64_t kMaxImageBytes = 0x10000000;

// Bytes of 1-bit data (rows padded to whole bytes) or of 8-bit samples with
// 1, 3 or 4 components by the colour-space names (CMYK before RGB before
// grey). None for a non-positive size or other bit depths. Computed in 64
// bits; a product beyond that range saturates.
std::optional<uint64_t> expected_image_len_uncapped(int32_t width, int32_t height, int32_t bits,
                                                    std::span<const std::string> colorspace);

// The same for a resolved colour space: its components count, and an
// Indexed space's samples of 1, 2, 4 or 8 bits are one component each.
std::optional<uint64_t> expected_image_len_resolved(int32_t width, int32_t height, int32_t bits,
                                                    const ImageColorSpace& cs);

// One type byte per row (`height` bytes) when some filter has a row
// predictor (Predictor 2 or 10 and up): the first such filter counts.
uint64_t predictor_overhead(const FilterList& filters, int32_t height);

// a + b and a * b, saturating at the largest value.
uint64_t saturating_add(uint64_t a, uint64_t b);
uint64_t saturating_mul(uint64_t a, uint64_t b);

}  // namespace vostrel::image
