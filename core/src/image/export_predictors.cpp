/*
 * Reverses the row differencing that is applied to samples before compression.
 * PredictorParams::from collects the settings, and either function then rebuilds each byte from
 * neighbours it has already restored, so rows and bytes must be handled front to back. Sums are
 * cut to 8 bits, which wraps as the encoding expects.
 */
#include "image/export_predictors.h"

#include <cstring>

#include "codec/predictor.h"

namespace vostrel::image {
namespace {

PdfError invalid_parameters() { return PdfError::decode_error("invalid predictor parameters"); }

bool positive_product(int64_t a, int64_t b, uint64_t& out) {
  if (a < 1 || b < 1) return false;
  return !__builtin_mul_overflow(static_cast<uint64_t>(a), static_cast<uint64_t>(b), &out);
}

}  // namespace

PredictorParams PredictorParams::from(const FilterSpec& filter) {
  PredictorParams p;
  p.colors = filter.int_param("Colors").value_or(p.colors);
  p.columns = filter.int_param("Columns").value_or(p.columns);
  p.bits_per_component = filter.int_param("BitsPerComponent").value_or(p.bits_per_component);
  return p;
}

Result<Bytes> apply_tiff_predictor(ByteView data, const PredictorParams& p) {
  Bytes out(data.begin(), data.end());
  if (p.bits_per_component != 8) return out;
  uint64_t row_len = 0;
  if (!positive_product(p.columns, p.colors, row_len)) return invalid_parameters();
  const uint64_t colors = static_cast<uint64_t>(p.colors);
  for (uint64_t start = 0; start < out.size(); start += row_len) {
    // Comparing with what is left avoids computing start + row_len when that could overflow.
    const uint64_t end = row_len < out.size() - start ? start + row_len : out.size();
    // With one colour, the bytes 10 5 3 become 10 15 18.
    for (uint64_t i = start + colors; i < end; ++i)
      out[i] = static_cast<uint8_t>(out[i] + out[i - colors]);
  }
  return out;
}

Result<Bytes> apply_png_predictor(ByteView data, const PredictorParams& p) {
  uint64_t pixel_bits = 0;
  uint64_t row_bits = 0;
  if (!positive_product(p.colors, p.bits_per_component, pixel_bits) || p.columns < 1 ||
      __builtin_mul_overflow(pixel_bits, static_cast<uint64_t>(p.columns), &row_bits))
    return invalid_parameters();
  // Four columns of 3 colours at 8 bits give n = 12, bpp = 3 and a stride of 13, so 30 input bytes
  // hold 2 rows and the last 4 are dropped.
  const uint64_t n = row_bits / 8;
  const uint64_t bpp = pixel_bits / 8 > 0 ? pixel_bits / 8 : 1;
  const uint64_t stride = n + 1;  // cannot overflow: n is at most 2^61

  Bytes out;
  const uint64_t rows = data.size() / stride;
  out.resize(rows * n);  // never more than the input
  // The first row has nothing above it and reads zeros instead. When there are no rows n may be
  // huge, so nothing is allocated then.
  Bytes zero_row(rows > 0 ? n : 0, 0);
  const uint8_t* up_row = zero_row.data();
  for (uint64_t r = 0; r < rows; ++r) {
    const uint8_t* src = data.data() + r * stride;
    const uint8_t type = *src++;
    uint8_t* dst = out.data() + r * n;
    switch (type) {
      case 0:
        if (n > 0) std::memcpy(dst, src, n);
        break;
      case 1:
        for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] + (i >= bpp ? dst[i - bpp] : 0));
        break;
      case 2:
        for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] + up_row[i]);
        break;
      case 3:
        for (uint64_t i = 0; i < n; ++i) {
          const unsigned left = i >= bpp ? dst[i - bpp] : 0;
          // The sum is taken in unsigned, so 200 and 100 average to 150 rather than wrapping.
          dst[i] = static_cast<uint8_t>(src[i] + ((left + up_row[i]) / 2));
        }
        break;
      case 4:
        for (uint64_t i = 0; i < n; ++i) {
          const uint8_t left = i >= bpp ? dst[i - bpp] : 0;
          const uint8_t upper_left = i >= bpp ? up_row[i - bpp] : 0;
          dst[i] = static_cast<uint8_t>(src[i] + paeth_predictor(left, up_row[i], upper_left));
        }
        break;
      default:
        return PdfError::decode_error("invalid PNG predictor");
    }
    // This points into out, which is not resized again, so the pointer stays valid.
    up_row = dst;
  }
  return out;
}

}  // namespace vostrel::image
