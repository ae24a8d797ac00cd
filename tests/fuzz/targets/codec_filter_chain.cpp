// A chain of up to four filters, with predictors and EarlyChange taken from
// the input, applied under a cap and a small cap.
#include <vector>

#include "codec/filter_chain.h"
#include "fuzz_input.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(codec_filter_chain) {
  using namespace vostrel;
  fuzz::FuzzInput in(data, size);
  std::vector<FilterStep> steps(in.byte() % 5);
  for (FilterStep& step : steps) {
    const uint8_t b = in.byte();
    step.kind = static_cast<FilterStep::Kind>(b % 5);
    step.early_change = (b >> 3) & 1;
    if (b & 0x80) step.predictor = FilterStep::PngPredictor{in.byte() + size_t{1}, in.byte() % 5 + size_t{1}, size_t{1} << (in.byte() % 5)};
  }
  for (size_t cap : {fuzz::kCodecCap, in.small_cap()}) (void)decode_filter_chain(in.rest(), steps, cap);
  return 0;
}
