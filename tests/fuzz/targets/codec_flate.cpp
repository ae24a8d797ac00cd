// The strict, tolerant and checked inflaters under a cap and a small cap.
#include "codec/flate.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_flate) {
  using namespace vostrel;
  const fuzz::FuzzInput in(data, size);
  for (size_t cap : {fuzz::kCodecCap, in.small_cap()}) {
    (void)inflate_zlib(in.rest(), cap);
    (void)inflate_tolerant(in.rest(), cap);
    (void)inflate_zlib_checked(in.rest(), cap);
  }
  return 0;
}
