// LZWDecode with both EarlyChange settings, under a cap and a small cap.
#include "codec/lzw.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_lzw) {
  using namespace vostrel;
  const fuzz::FuzzInput in(data, size);
  for (int32_t early_change : {0, 1})
    for (size_t cap : {fuzz::kCodecCap, in.small_cap()})
      (void)lzwdecode_with_earlychange(in.rest(), early_change, cap);
  return 0;
}
