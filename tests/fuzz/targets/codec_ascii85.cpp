// ASCII85Decode under a cap and a small cap.
#include "codec/ascii85.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_ascii85) {
  using namespace vostrel;
  const fuzz::FuzzInput in(data, size);
  for (size_t cap : {fuzz::kCodecCap, in.small_cap()}) (void)ascii85decode(in.rest(), cap);
  return 0;
}
