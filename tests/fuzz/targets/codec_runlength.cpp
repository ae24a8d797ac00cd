// RunLengthDecode under a cap and a small cap.
#include "codec/runlength.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_runlength) {
  using namespace vostrel;
  const fuzz::FuzzInput in(data, size);
  for (size_t cap : {fuzz::kCodecCap, in.small_cap()}) (void)rldecode(in.rest(), cap);
  return 0;
}
