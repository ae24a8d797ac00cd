/*
 * Predicts the byte count of decoded image data from its size, depth and colours, so that export
 * can limit decoding. An empty result means that no size can be given. Products that overflow
 * become the largest value, so they still compare as too large.
 */
#include "image/image_size.h"

#include <limits>

#include "image/image_names.h"

namespace vostrel::image {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

std::optional<uint64_t> expected_image_len_uncapped(int32_t width, int32_t height, int32_t bits,
                                                    std::span<const std::string> colorspace) {
  if (width < 1 || height < 1 || bits < 1) return std::nullopt;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  // Ten pixels take 2 bytes, so an image of 10 by 4 needs 8.
  if (bits == 1) return saturating_mul((w + 7) / 8, h);
  if (bits == 8) {
    // Names that match neither test count as one component, like grey.
    uint64_t components = 1;
    if (any_name(colorspace, is_device_cmyk_name))
      components = 4;
    else if (any_name(colorspace, is_device_rgb_name))
      components = 3;
    return saturating_mul(saturating_mul(w, h), components);
  }
  return std::nullopt;
}

std::optional<uint64_t> expected_image_len_resolved(int32_t width, int32_t height, int32_t bits,
                                                    const ImageColorSpace& cs) {
  if (width < 1 || height < 1 || bits < 1) return std::nullopt;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  if (cs.indexed) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return std::nullopt;
    // Table positions are packed: 5 pixels at 4 bits fill 20 bits, rounded up to 3 bytes a row.
    return saturating_mul((w * static_cast<uint64_t>(bits) + 7) / 8, h);
  }
  if (bits == 1) return saturating_mul((w + 7) / 8, h);
  if (bits == 8) return saturating_mul(saturating_mul(w, h), cs.ncomponents);
  return std::nullopt;
}

uint64_t predictor_overhead(const FilterList& filters, int32_t height) {
  for (const FilterSpec& f : filters) {
    const std::optional<int64_t> p = f.int_param("Predictor");
    // Returning at the first match keeps chained predictors from being counted twice.
    if (p && (*p == 2 || *p >= 10)) return height > 0 ? static_cast<uint64_t>(height) : 0;
  }
  return 0;
}

}  // namespace vostrel::image
