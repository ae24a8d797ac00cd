/*
 * Runs stream data through a list of decoders, each reading the previous one's output, and maps
 * filter names to the kinds that select a decoder. One shrinking byte budget spans the whole
 * chain. The loop ends early once a step is cut or yields nothing.
 */
#include "codec/filter_chain.h"

#include <algorithm>
#include <utility>

#include "codec/ascii85.h"
#include "codec/flate.h"
#include "codec/lzw.h"
#include "codec/predictor.h"
#include "codec/runlength.h"

namespace vostrel {
namespace {

DecodedBytes run_step(const FilterStep& step, ByteView in, size_t budget) {
  switch (step.kind) {
    case FilterStep::Kind::Flate: {
      DecodedBytes out{flate_decode(in, budget)};
      // The inflater reports no cut; output that fills the budget counts as one.
      out.stopped_at_limit = out.data.size() >= budget;
      return out;
    }
    case FilterStep::Kind::LZW:
      return lzwdecode_with_earlychange(in, step.early_change, budget);
    case FilterStep::Kind::ASCII85:
      return ascii85decode(in, budget);
    case FilterStep::Kind::ASCIIHex:
      return asciihexdecode(in, budget);
    case FilterStep::Kind::RunLength:
      return rldecode(in, budget);
  }
  return {};
}

}  // namespace

// Matching is exact and case-sensitive.
std::optional<FilterStep::Kind> filter_kind_from_name(std::string_view name) {
  using Kind = FilterStep::Kind;
  if (name == "FlateDecode" || name == "Fl") return Kind::Flate;
  if (name == "LZWDecode" || name == "LZW") return Kind::LZW;
  if (name == "ASCII85Decode" || name == "A85") return Kind::ASCII85;
  if (name == "ASCIIHexDecode" || name == "AHx") return Kind::ASCIIHex;
  if (name == "RunLengthDecode" || name == "RL") return Kind::RunLength;
  return std::nullopt;
}

DecodedBytes decode_filter_chain(ByteView data, std::span<const FilterStep> steps, size_t max_output) {
  DecodedBytes result;
  // With no steps the input is copied whole, whatever `max_output` is.
  if (steps.empty()) {
    result.data.assign(data.begin(), data.end());
    return result;
  }
  ByteView in = data;
  size_t budget = max_output;
  for (const FilterStep& step : steps) {
    DecodedBytes out = run_step(step, in, budget);
    // Charged before the predictor changes the size: with a cap of 100, a step yielding 60 bytes
    // leaves 40 for the next. The min keeps the unsigned budget from wrapping.
    budget -= std::min(budget, out.data.size());
    if (step.predictor) {
      const FilterStep::PngPredictor& p = *step.predictor;
      out.data = apply_png_predictor(out.data, p.columns, p.colors, p.bits_per_component);
    }
    // From the second step on, `in` views `result.data`, so that buffer may be replaced only after
    // run_step has finished reading.
    result = std::move(out);
    in = result.data;
    // Every decoder turns empty input into empty output.
    if (result.stopped_at_limit || result.data.empty()) break;
  }
  return result;
}

}  // namespace vostrel
