/*
 * Reverses row prediction by adding to each stored byte or component a prediction from neighbours
 * already restored. The PNG path strips a type byte from each row and writes to a new buffer,
 * looking back at the row above in that same output. The TIFF path works in place on a copy of the
 * input and looks only to the left. Both check the row size for overflow first, and sums wrap
 * around at the component's or byte's width.
 */
#include "codec/predictor.h"

#include <cstdlib>
#include <cstring>

namespace vostrel {
namespace {

// a * b, or false on overflow.
bool checked_mul(size_t a, size_t b, size_t& out) { return !__builtin_mul_overflow(a, b, &out); }

// ceil(bits / 8) without overflow.
size_t bytes_for_bits(size_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

}  // namespace

// The sum is taken in int because it can leave the byte range. For left 10, up 20 and upper-left
// 12 it is 18, at distances 8, 2 and 6, so up is returned.
uint8_t paeth_predictor(uint8_t left, uint8_t up, uint8_t upper_left) {
  const int p = int{left} + int{up} - int{upper_left};
  const int pa = std::abs(p - int{left});
  const int pb = std::abs(p - int{up});
  const int pc = std::abs(p - int{upper_left});
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upper_left;
}

Bytes apply_png_predictor(ByteView data, size_t columns, size_t colors, size_t bits_per_component) {
  Bytes out;
  size_t bits_per_pixel = 0;
  size_t row_bits = 0;
  if (!checked_mul(colors, bits_per_component, bits_per_pixel)) return out;
  if (!checked_mul(columns, bits_per_pixel, row_bits)) return out;
  // Rows are padded to whole bytes: 5 columns of 3 colours at 4 bits are 60 bits, so 8 bytes.
  const size_t row_len = bytes_for_bits(row_bits);
  // A row with its type byte must fit in the data before anything is allocated.
  if (row_len == 0 || row_len >= data.size()) return out;
  // The distance back to the "left" byte, in whole bytes: 3 for 8-bit RGB, 1 for pixels smaller
  // than a byte.
  size_t bpp = bytes_for_bits(bits_per_pixel);
  if (bpp == 0) bpp = 1;

  const size_t rows = data.size() / (row_len + 1);
  out.resize(rows * row_len);  // at most the input size
  // The first row has nothing above it and is predicted from zeros.
  Bytes zero_row(row_len, 0);
  const uint8_t* prev = zero_row.data();
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* src = data.data() + r * (row_len + 1);
    const uint8_t type = src[0];
    ++src;
    uint8_t* dst = out.data() + r * row_len;
    switch (type) {
      case 1:  // Sub
        // Must run left to right, as each byte builds on one restored bpp steps earlier in this
        // row.
        for (size_t i = 0; i < row_len; ++i)
          dst[i] = static_cast<uint8_t>(src[i] + (i >= bpp ? dst[i - bpp] : 0));
        break;
      case 2:  // Up: the hot path of xref and object streams; a plain loop vectorises.
        for (size_t i = 0; i < row_len; ++i) dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
        break;
      case 3:  // Average
        for (size_t i = 0; i < row_len; ++i) {
          const unsigned left = i >= bpp ? dst[i - bpp] : 0;
          // The sum needs more than 8 bits before halving: 200 and 100 average to 150, where a
          // byte-wide sum would have wrapped to 44.
          dst[i] = static_cast<uint8_t>(src[i] + ((left + prev[i]) >> 1));
        }
        break;
      case 4:  // Paeth
        for (size_t i = 0; i < row_len; ++i) {
          const uint8_t left = i >= bpp ? dst[i - bpp] : 0;
          const uint8_t upper_left = i >= bpp ? prev[i - bpp] : 0;
          dst[i] = static_cast<uint8_t>(src[i] + paeth_predictor(left, prev[i], upper_left));
        }
        break;
      default:  // None, and unknown types
        std::memcpy(dst, src, row_len);
        break;
    }
    // Prediction uses the restored row, not the stored one, so this points into the output.
    prev = dst;
  }
  return out;
}

Bytes apply_tiff_predictor(ByteView data, size_t columns, size_t colors, size_t bits_per_component) {
  Bytes out(data.begin(), data.end());
  if (bits_per_component != 8 && bits_per_component != 16) return out;
  const size_t comp_bytes = bits_per_component / 8;
  size_t row_len = 0;
  size_t pixel_len = 0;
  if (!checked_mul(colors, comp_bytes, pixel_len) || pixel_len == 0) return out;
  if (!checked_mul(columns, pixel_len, row_len) || row_len == 0) return out;
  const size_t rows = out.size() / row_len;
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* row = out.data() + r * row_len;
    if (comp_bytes == 1) {
      // The first pixel of a row is stored whole, so adding starts at the second.
      for (size_t i = pixel_len; i < row_len; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - pixel_len]);
    } else {
      // Components are big-endian and added as one number so that the carry reaches the high byte:
      // 0x00FF + 0x0002 gives 01 01.
      for (size_t i = pixel_len; i + 1 < row_len; i += 2) {
        const unsigned prev = (unsigned{row[i - pixel_len]} << 8) | row[i - pixel_len + 1];
        const unsigned cur = (unsigned{row[i]} << 8) | row[i + 1];
        const unsigned sum = (prev + cur) & 0xFFFFu;
        row[i] = static_cast<uint8_t>(sum >> 8);
        row[i + 1] = static_cast<uint8_t>(sum & 0xFF);
      }
    }
  }
  return out;
}

}  // namespace vostrel
