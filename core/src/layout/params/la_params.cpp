/*
 * Builds an LAParams from outside values, checking boxes_flow alone and before anything is copied,
 * so a refused call yields an error and no half-filled object, while an absent boxes_flow skips
 * the check and is stored as absent.
 */
#include "layout/params/la_params.h"

#include <cmath>

namespace vostrel {

Result<LAParams> LAParams::create(double line_overlap, double char_margin, double line_margin,
                                  double word_margin, std::optional<double> boxes_flow,
                                  bool detect_vertical, bool all_texts) {
  // Written so that NaN fails the test as well as anything beyond +-1.
  if (boxes_flow && !(std::fabs(*boxes_flow) <= 1.0)) {
    return PdfError::invalid_argument(kBoxesFlowRangeMessage);
  }
  LAParams p;
  p.line_overlap = line_overlap;
  p.char_margin = char_margin;
  p.line_margin = line_margin;
  p.word_margin = word_margin;
  p.boxes_flow = boxes_flow;
  p.detect_vertical = detect_vertical;
  p.all_texts = all_texts;
  return p;
}

}  // namespace vostrel
