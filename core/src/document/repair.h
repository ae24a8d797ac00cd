// Page-box repair on raw PDF bytes: /MediaBox and /CropBox arrays written in
// the file get their corners in ascending order. The length of the file and
// every byte outside the rewritten arrays stay as they were, so
// cross-reference offsets remain valid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel::repair {

// The repaired copy, always of the input's length. Never fails.
Result<Bytes> repair_bytes(ByteView input);

// Rewrites in place the arrays that follow each occurrence of `key`.
void fix_box(Bytes& data, std::string_view key);

struct BoxTokens {
  std::vector<ByteView> tokens;
  std::vector<ByteView> separators;  // the white space before each token
  ByteView trailing;                 // the white space after the last token
};
BoxTokens parse_tokens(ByteView content);

// The reordered content of one array, or none when it is not four numbers.
std::optional<Bytes> reorder_box_content(ByteView content);

}  // namespace vostrel::repair
