/*
 * Moves a read position across buffers that stay separate. The constructor records each segment's
 * start, seeking searches those starts, and skipping or peeking walks segment by segment. Between
 * calls the offset stays below the current segment's size, or is 0 past the last one.
 */
#include "interp/segmented_cursor.h"

#include <algorithm>
#include <limits>

namespace vostrel {

SegmentedCursor::SegmentedCursor(std::vector<SharedBytes> segments) {
  segments_.reserve(segments.size());
  for (auto& s : segments)
    if (!s.empty()) segments_.push_back(std::move(s));
  offsets_.reserve(segments_.size());
  size_t total = 0;
  for (const auto& s : segments_) {
    offsets_.push_back(total);
    // Saturates rather than wrapping, since smaller later offsets would break the sorted order
    // that set_pos searches.
    total = s.size() > std::numeric_limits<size_t>::max() - total
                ? std::numeric_limits<size_t>::max()
                : total + s.size();
  }
  total_len_ = total;
}

void SegmentedCursor::set_pos(size_t p) {
  if (p >= total_len_) {
    seg_index_ = segments_.size();
    seg_pos_ = 0;
    return;
  }
  // The segment with the greatest start not above p.
  auto it = std::upper_bound(offsets_.begin(), offsets_.end(), p);
  // Sizes 3 and 4 give starts 0 and 3, so position 3 becomes segment 1, offset 0.
  seg_index_ = static_cast<size_t>(it - offsets_.begin()) - 1;
  seg_pos_ = p - offsets_[seg_index_];
  normalize();
}

void SegmentedCursor::normalize() {
  while (seg_index_ < segments_.size() && seg_pos_ >= segments_[seg_index_].size()) {
    seg_pos_ -= segments_[seg_index_].size();
    ++seg_index_;
  }
  if (seg_index_ >= segments_.size()) seg_pos_ = 0;
}

int SegmentedCursor::peek_at(size_t k) const {
  size_t i = seg_index_;
  size_t p = seg_pos_;
  while (i < segments_.size()) {
    size_t left = segments_[i].size() - p;
    if (k < left) return segments_[i][p + k];
    k -= left;
    ++i;
    p = 0;
  }
  return -1;
}

void SegmentedCursor::advance(size_t n) {
  while (n > 0 && !at_end()) {
    size_t left = segments_[seg_index_].size() - seg_pos_;
    if (n < left) {
      seg_pos_ += n;
      return;
    }
    n -= left;
    ++seg_index_;
    seg_pos_ = 0;
  }
}

bool SegmentedCursor::match_bytes(ByteView pattern) const {
  // Past the end peek_at gives -1, which equals no byte, so a pattern longer than the rest fails;
  // an empty one matches.
  for (size_t k = 0; k < pattern.size(); ++k)
    if (peek_at(k) != pattern[k]) return false;
  return true;
}

}  // namespace vostrel
