// SegmentedCursor: a read position over several content streams read as one
// byte sequence. The streams stay in their own shared buffers; positions are
// offsets into the joined content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/shared_bytes.h"

namespace vostrel {

class SegmentedCursor {
 public:
  SegmentedCursor() = default;
  // Empty segments are dropped, so the cursor never stands at the end of a
  // segment that has a successor.
  explicit SegmentedCursor(std::vector<SharedBytes> segments);

  bool at_end() const { return seg_index_ >= segments_.size(); }
  size_t tell() const { return at_end() ? total_len_ : offsets_[seg_index_] + seg_pos_; }
  size_t total_len() const { return total_len_; }
  void set_pos(size_t p);
  void normalize();

  // The unread rest of the current segment (empty at the end).
  ByteView current_slice() const {
    if (at_end()) return {};
    const SharedBytes& s = segments_[seg_index_];
    return ByteView(s.data() + seg_pos_, s.size() - seg_pos_);
  }
  // Whether the current segment is followed by another one.
  bool has_next_segment() const { return seg_index_ + 1 < segments_.size(); }
  // The first byte of the segment after the current one, or -1.
  int first_of_next_segment() const {
    return has_next_segment() ? segments_[seg_index_ + 1][0] : -1;
  }

  // The byte at the cursor, or -1 at the end.
  int peek() const { return at_end() ? -1 : segments_[seg_index_][seg_pos_]; }
  // The byte k bytes ahead, or -1 past the end.
  int peek_at(size_t k) const;
  void advance(size_t n);
  // Returns the byte at the cursor (or -1 at the end) and moves past it.
  int advance_one() {
    if (at_end()) return -1;
    int c = segments_[seg_index_][seg_pos_];
    if (++seg_pos_ >= segments_[seg_index_].size()) {
      ++seg_index_;
      seg_pos_ = 0;
    }
    return c;
  }
  bool match_bytes(ByteView pattern) const;

  // Direct access for scanners that read a token inside one segment. Only
  // valid when not at_end().
  const uint8_t* segment_data() const { return segments_[seg_index_].data(); }
  size_t segment_size() const { return segments_[seg_index_].size(); }
  size_t segment_pos() const { return seg_pos_; }
  size_t segment_offset() const { return offsets_[seg_index_]; }
  // Moves to position `p` (at most the size) of the current segment; at its
  // end the cursor stands at the start of the next one.
  void set_segment_pos(size_t p) {
    seg_pos_ = p;
    if (p >= segments_[seg_index_].size()) {
      ++seg_index_;
      seg_pos_ = 0;
    }
  }

  size_t segment_count() const { return segments_.size(); }
  const std::vector<SharedBytes>& segments() const { return segments_; }

 private:
  std::vector<SharedBytes> segments_;
  std::vector<size_t> offsets_;
  size_t seg_index_ = 0;
  size_t seg_pos_ = 0;
  size_t total_len_ = 0;
};

}  // namespace vostrel
