// Tuning values of layout analysis: how characters join into lines, lines into
// boxes, and how boxes are put in reading order.
#pragma once

#include <optional>

#include "error/result.h"

namespace vostrel {

struct LAParams {
  double line_overlap = 0.5;
  double char_margin = 2.0;
  double line_margin = 0.5;
  double word_margin = 0.1;
  // Present: boxes are grouped into a tree and ordered with this weight.
  // Absent: boxes are sorted by a fixed positional key and no groups are kept.
  std::optional<double> boxes_flow = 0.5;
  bool detect_vertical = false;
  // Carried for the Python side only; figures are never analysed.
  bool all_texts = false;

  // The checked constructor used wherever outside values come in. Refuses a
  // `boxes_flow` that is NaN or outside -1..+1; every other value is stored
  // as given.
  static Result<LAParams> create(double line_overlap, double char_margin, double line_margin,
                                 double word_margin, std::optional<double> boxes_flow,
                                 bool detect_vertical, bool all_texts);

  bool operator==(const LAParams&) const = default;
};

inline constexpr const char* kBoxesFlowRangeMessage =
    "boxes_flow should be None, or a number between -1 and +1";

}  // namespace vostrel
