// The row predictors as image export undoes them. Stricter than the
// document's own decoding: PNG rows are floor(Colors * BitsPerComponent *
// Columns / 8) bytes and an unknown row type fails the export.
#pragma once

#include "error/result.h"
#include "image/filter_spec.h"
#include "model/shared_bytes.h"

namespace vostrel::image {

// Predictor parameters from a filter's DecodeParms; a value that is absent
// or not an integer counts as its default.
struct PredictorParams {
  int64_t colors = 1;
  int64_t columns = 1;
  int64_t bits_per_component = 8;

  static PredictorParams from(const FilterSpec& filter);
};

// TIFF predictor 2 for 8-bit components (other sizes are left as they are):
// in rows of Columns * Colors bytes, the last possibly shorter, each byte from
// the Colors-th on adds the decoded byte one pixel back. Colors or Columns
// below 1, or a row too long to count, is DecodeError "invalid predictor
// parameters".
Result<Bytes> apply_tiff_predictor(ByteView data, const PredictorParams& p);

// PNG predictors: rows of one type byte and n data bytes, a trailing
// incomplete row dropped. A type above 4 is DecodeError "invalid PNG
// predictor"; parameters below 1 or too large to count are DecodeError
// "invalid predictor parameters".
Result<Bytes> apply_png_predictor(ByteView data, const PredictorParams& p);

}  // namespace vostrel::image
