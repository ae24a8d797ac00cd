// The PNG and TIFF predictors with row parameters from the input (columns
// 16 bits, colours and bits per component 8 bits: overflowing products
// included).
#include "codec/predictor.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_predictor) {
  using namespace vostrel;
  fuzz::FuzzInput in(data, size);
  const size_t columns = in.u16();
  const size_t colors = in.byte();
  const size_t bits = in.byte();
  // A flag for huge values, as a file may declare any integer.
  const bool huge = in.flag();
  const size_t scale = huge ? (size_t{1} << 48) : 1;
  (void)apply_png_predictor(in.rest(), columns * scale, colors, bits);
  (void)apply_tiff_predictor(in.rest(), columns * scale, colors, bits);
  return 0;
}
