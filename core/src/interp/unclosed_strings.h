// UnclosedStrings: which "(" of a content can open no literal string, so
// that retrying after an unterminated string never scans the rest of the
// content again.
//
// A string's scan counts unescaped parentheses; whether a parenthesis is
// escaped depends only on the run of backslashes right before it (odd:
// escaped), never on where the scan began. So all scans that start before a
// position agree from there on, and one backward pass over the content
// after a failed scan tells, for every later "(", whether its scan reaches
// depth 0 before the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/shared_bytes.h"

namespace vostrel {

class UnclosedStrings {
 public:
  UnclosedStrings() = default;

  // Covers the "(" at `from` and after, in the joined `segments`.
  static UnclosedStrings build(const std::vector<SharedBytes>& segments, size_t from);

  bool covers(size_t pos) const { return built_ && pos >= from_; }
  // Whether the literal string opened by the "(" at `pos` runs to the end
  // of the content; false outside the covered range.
  bool unclosed(size_t pos) const {
    if (!covers(pos)) return false;
    const size_t i = pos - from_;
    return i / 64 < bits_.size() && ((bits_[i / 64] >> (i % 64)) & 1) != 0;
  }

 private:
  bool built_ = false;
  size_t from_ = 0;
  std::vector<uint64_t> bits_;  // one bit per position from `from_` on
};

}  // namespace vostrel
