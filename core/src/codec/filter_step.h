// FilterStep: one decodable filter of a stream's filter chain, with the
// parameters it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vostrel {

struct FilterStep {
  enum class Kind { Flate, LZW, ASCII85, ASCIIHex, RunLength };

  // PNG row filters undone after a Flate or LZW step.
  struct PngPredictor {
    size_t columns = 1;
    size_t colors = 1;
    size_t bits_per_component = 8;
  };

  Kind kind = Kind::Flate;
  std::optional<PngPredictor> predictor;
  // LZW only: the EarlyChange parameter.
  int32_t early_change = 1;
};

}  // namespace vostrel
