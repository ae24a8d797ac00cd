// Group 4 decoding: a width (16 bits) and the two flags from the input, the
// data fed in two pieces, under a cap and a small cap.
#include "codec/ccitt_fax_decoder.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_ccitt) {
  using namespace vostrel;
  fuzz::FuzzInput in(data, size);
  const size_t width = in.u16();
  const uint8_t flags = in.byte();
  const ByteView rest = in.rest();
  const size_t split = flags < rest.size() ? flags : rest.size();
  for (size_t cap : {fuzz::kCodecCap, in.small_cap()}) {
    CCITTFaxDecoder decoder(width, (flags & 1) != 0, (flags & 2) != 0, cap);
    decoder.feedbytes(rest.first(split));
    decoder.feedbytes(rest.subspan(split));
    (void)decoder.close();
  }
  return 0;
}
