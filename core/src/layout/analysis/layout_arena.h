// Per-call store of layout analysis: characters, annotations, lines and boxes
// in plain lists that refer to each other by index. Only finished lines and
// boxes become layout objects.
#pragma once

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "layout/types/lt_item.h"

namespace vostrel {

struct CharId { size_t v; };
struct AnnoId { size_t v; };
struct LineId { size_t v; };
struct BoxId { size_t v; };

using ArenaElem = std::variant<CharId, AnnoId>;

struct ArenaTextLineHorizontal {
  LTComponent component = kEmptyComponent;
  double word_margin = 0;
  double x1_tracker = kLayoutMax;
  std::vector<ArenaElem> elements;
};

struct ArenaTextLineVertical {
  LTComponent component = kEmptyComponent;
  double word_margin = 0;
  double y0_tracker = -kLayoutMax;
  std::vector<ArenaElem> elements;
};

using ArenaTextLine = std::variant<ArenaTextLineHorizontal, ArenaTextLineVertical>;

// The lines of one box in member order; never mixes orientations.
struct ArenaTextBox {
  bool vertical = false;
  std::vector<LineId> lines;
};

class LayoutArena {
 public:
  // Each character is boxed once, on entry; lines then take the boxes over.
  std::vector<Owned<LTChar>> chars;
  std::vector<LTAnno> annos;
  std::vector<ArenaTextLine> lines;
  std::vector<ArenaTextBox> boxes;

  CharId push_char(LTChar ch) {
    chars.emplace_back(std::move(ch));
    return CharId{chars.size() - 1};
  }
  const LTChar& char_at(size_t i) const { return *std::as_const(chars[i]); }
  BoxId push_box(ArenaTextBox box) {
    boxes.push_back(std::move(box));
    return BoxId{boxes.size() - 1};
  }

  // Empty box, or text made only of white space (every line ends with "\n").
  bool line_is_empty(LineId id) const;
  Box4 line_bbox(LineId id) const;
  bool line_is_vertical(LineId id) const {
    return std::holds_alternative<ArenaTextLineVertical>(lines[id.v]);
  }

  // Characters are moved out of the arena: each one sits in exactly one line,
  // so each line is materialised once.
  TextLineType materialize_line(LineId id);
  std::vector<TextLineType> materialize_lines(const std::vector<LineId>& ids);
  TextBoxType materialize_box(BoxId id);
  std::vector<TextBoxType> materialize_boxes(const std::vector<BoxId>& ids);

 private:
  std::vector<TextLineElement> materialize_elements(const std::vector<ArenaElem>& elems);
};

// Whether a code point is in the Unicode White_Space set.
bool is_unicode_white_space(char32_t cp);

}  // namespace vostrel
