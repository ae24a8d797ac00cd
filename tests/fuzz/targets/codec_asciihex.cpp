// ASCIIHexDecode under a cap and a small cap.
#include "codec/ascii85.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_asciihex) {
  using namespace vostrel;
  const fuzz::FuzzInput in(data, size);
  for (size_t cap : {fuzz::kCodecCap, in.small_cap()}) (void)asciihexdecode(in.rest(), cap);
  return 0;
}
