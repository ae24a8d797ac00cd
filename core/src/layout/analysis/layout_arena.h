// Per-call store of layout analysis: characters, annotations, lines and boxes
// in plain lists that refer to each other by index. Only finished lines and
// boxes become layout objects.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "layout/analysis/spatial/grouping_scratch.h"
#include "layout/types/lt_item.h"
#include "utils/slab_allocator.h"
#include "utils/slab_pool.h"

namespace vostrel {

struct CharId { size_t v; };
struct AnnoId { size_t v; };
struct LineId { size_t v; };
struct BoxId { size_t v; };

using ArenaElem = std::variant<CharId, AnnoId>;

// A line's elements are `count` consecutive entries of the arena's `elems`
// from `first`: lines are filled one at a time, each to its end, so one list
// serves them all.
struct ArenaTextLineHorizontal {
  LTComponent component = kEmptyComponent;
  double word_margin = 0;
  double x1_tracker = kLayoutMax;
  size_t first = 0;
  size_t count = 0;
};

struct ArenaTextLineVertical {
  LTComponent component = kEmptyComponent;
  double word_margin = 0;
  double y0_tracker = -kLayoutMax;
  size_t first = 0;
  size_t count = 0;
};

using ArenaTextLine = std::variant<ArenaTextLineHorizontal, ArenaTextLineVertical>;

// The lines of one box in member order; never mixes orientations.
struct ArenaTextBox {
  bool vertical = false;
  std::vector<LineId> lines;
};

// A character known by its box and text only: what grouping reads.
struct TextChar {
  LTComponent component;
  std::string_view text;
};

// Characters come in one of two forms, never mixed in one arena: layout
// objects (push_char, emplace_char), which lines can be materialised from,
// or bare boxes and texts (push_text_char), for callers that only write text.
class LayoutArena {
 public:
  std::vector<LTAnno> annos;
  std::vector<ArenaTextLine> lines;
  // The elements of every line, line after line.
  std::vector<ArenaElem> elems;
  std::vector<ArenaTextBox> boxes;
  // Lent to the box grouping of each page analysed with this arena.
  GroupingScratch grouping;

  CharId push_char(LTChar ch) {
    block().push_back(std::move(ch));
    return CharId{chars_->size() - 1};
  }
  // A default character at the end, to be filled in place.
  LTChar& emplace_char() { return block().emplace_back(); }
  void reserve_chars(size_t n) { block().reserve(n); }
  // The character block of the next page comes from `pool` (null: the heap).
  // The pool must outlive the arena's use; the block may outlive both.
  void use_slabs(SlabPool* pool) { slabs_ = pool; }
  // The text must stay valid while the arena is used.
  CharId push_text_char(const LTComponent& box, std::string_view text) {
    text_chars_.push_back(TextChar{box, text});
    return CharId{text_chars_.size() - 1};
  }
  void reserve_text_chars(size_t n) { text_chars_.reserve(n); }
  // Empties the arena for another page; its lists keep their capacity.
  void clear() {
    annos.clear();
    lines.clear();
    elems.clear();
    boxes.clear();
    chars_.reset();
    line_block_.reset();
    text_chars_.clear();
  }
  // Bytes the lists keep after clear() (their capacity).
  size_t bytes_held() const {
    return annos.capacity() * sizeof(LTAnno) + lines.capacity() * sizeof(ArenaTextLine) +
           elems.capacity() * sizeof(ArenaElem) +
           boxes.capacity() * sizeof(ArenaTextBox) + text_chars_.capacity() * sizeof(TextChar) +
           grouping.bytes_held();
  }
  size_t char_count() const { return chars_ ? chars_->size() : text_chars_.size(); }
  const LTComponent& char_box(size_t i) const {
    return chars_ ? (*chars_)[i].component : text_chars_[i].component;
  }
  std::string_view char_text(size_t i) const {
    return chars_ ? std::string_view((*chars_)[i].text) : text_chars_[i].text;
  }
  // Only for characters held as layout objects.
  const LTChar& char_at(size_t i) const { return (*chars_)[i]; }
  BoxId push_box(ArenaTextBox box) {
    boxes.push_back(std::move(box));
    return BoxId{boxes.size() - 1};
  }

  template <class Line>
  std::span<const ArenaElem> line_elements(const Line& l) const {
    return {elems.data() + l.first, l.count};
  }
  // Appends an element to `l`, which must be the line filled last.
  template <class Line>
  void append_element(Line& l, ArenaElem e) {
    assert(l.first + l.count == elems.size());
    elems.push_back(e);
    ++l.count;
  }

  // Empty box, or text made only of white space (every line ends with "\n").
  bool line_is_empty(LineId id) const;
  Box4 line_bbox(LineId id) const;
  bool line_is_vertical(LineId id) const {
    return std::holds_alternative<ArenaTextLineVertical>(lines[id.v]);
  }
  // The line's text as a text line gives it: the texts of its elements
  // concatenated, then reordered for display.
  std::string line_text(LineId id) const;

  // Lines refer to their characters in the arena's block, which outlives the
  // arena as long as any line holds it. Each character sits in exactly one
  // line, so each line is materialised once.
  TextLineType materialize_line(LineId id);
  std::vector<TextLineType> materialize_lines(const std::vector<LineId>& ids);
  TextBoxType materialize_box(BoxId id);
  std::vector<TextBoxType> materialize_boxes(const std::vector<BoxId>& ids);

 private:
  LTLineElements materialize_elements(std::span<const ArenaElem> line);
  // A page keeps its characters: the block is fresh memory every page, so
  // large ones come in whole pages mapped at once (see SlabPool).
  using CharList = std::vector<LTChar, SlabAllocator<LTChar>>;

  // The elements of the lines materialised from this page, one piece per
  // line; kept with the page like its characters, and beside them.
  using ElemList = std::vector<TextLineElement, SlabAllocator<TextLineElement>>;

  CharList& block() {
    if (!chars_) chars_ = std::make_shared<CharList>(SlabAllocator<LTChar>(slabs_));
    return *chars_;
  }

  // Characters as layout objects, in one block made at the first one; the
  // lines' handles share it, so the characters stay where they are once
  // pushed.
  std::shared_ptr<CharList> chars_;
  std::shared_ptr<ElemList> line_block_;
  SlabPool* slabs_ = nullptr;
  std::vector<TextChar> text_chars_;
};

// Whether a code point is in the Unicode White_Space set.
bool is_unicode_white_space(char32_t cp);

// Whether every code point of `s` is white space (so true for an empty
// text). Bytes that do not form a valid sequence count as visible text.
bool all_unicode_white_space(std::string_view s);

}  // namespace vostrel
