/*
 * Answers questions about the arena's index-based lines and turns finished lines and boxes into
 * layout objects. Box and line materialisation both end in materialize_elements, which normally
 * gives a line its piece of one shared element block, with handles into the shared character
 * block. The text queries read through char_text and so work for either form of character, while
 * materialising needs characters held as layout objects. The element block is sized once, at the
 * first line materialised, so lines are best all filled by then.
 */
#include "layout/analysis/layout_arena.h"

#include <string_view>
#include <utility>

#include "layout/bidi/bidi.h"

namespace vostrel {

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Decodes UTF-8 by hand: the lead byte gives the length and top bits, and each continuation byte
// adds six more. For E3 80 80 the value goes 0x3, 0xC0, 0x3000, which is white space, so the scan
// goes on.
bool all_unicode_white_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    size_t len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text counts as visible, and this check keeps the loop
    // below inside s.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!is_unicode_white_space(cp)) return false;
    i += len;
  }
  return true;
}

Box4 LayoutArena::line_bbox(LineId id) const {
  return std::visit([](const auto& l) { return l.component.bbox(); }, lines[id.v]);
}

bool LayoutArena::line_is_empty(LineId id) const {
  return std::visit(
      [this](const auto& l) {
        if (l.component.is_empty()) return true;
        bool any_text = false;
        for (const auto& e : line_elements(l)) {
          const std::string_view t = std::holds_alternative<CharId>(e)
                                         ? char_text(std::get<CharId>(e).v)
                                         : std::string_view(annos[std::get<AnnoId>(e).v].text);
          if (t.empty()) continue;
          any_text = true;
          if (!all_unicode_white_space(t)) return false;
        }
        // False when every element's text was empty, so a line with a real box is empty only if
        // white space was actually seen.
        return any_text;
      },
      lines[id.v]);
}

std::string LayoutArena::line_text(LineId id) const {
  std::string text;
  std::visit(
      [&](const auto& l) {
        for (const auto& e : line_elements(l)) {
          if (const auto* c = std::get_if<CharId>(&e)) {
            text += char_text(c->v);
          } else {
            text += annos[std::get<AnnoId>(e).v].text;
          }
        }
      },
      lines[id.v]);
  return bidi::reorder_text_for_output(std::move(text));
}

LTLineElements LayoutArena::materialize_elements(std::span<const ArenaElem> line) {
  if (line.empty()) return {};
  if (!line_block_) {
    // Room for every line of the page, so that no piece ever moves.
    line_block_ = std::make_shared<ElemList>(SlabAllocator<TextLineElement>(slabs_, true));
    line_block_->reserve(elems.size());
  }
  ElemList& block = *line_block_;
  // Pushing beyond the reserved capacity would reallocate and leave the pointers of earlier lines
  // dangling, so a line that does not fit, say one filled after the reserve, gets its own vector.
  const bool fits = block.capacity() - block.size() >= line.size();
  std::vector<TextLineElement> own;
  if (!fits) own.reserve(line.size());
  const size_t first = block.size();
  for (const auto& e : line) {
    // The character handle shares ownership of the whole block but points at one entry, so no
    // character is copied and a single handle keeps them all alive.
    TextLineElement element =
        std::holds_alternative<CharId>(e)
            ? TextLineElement(Owned<LTChar>(
                  std::shared_ptr<LTChar>(chars_, &(*chars_)[std::get<CharId>(e).v])))
            : TextLineElement(annos[std::get<AnnoId>(e).v]);
    if (fits) {
      block.push_back(std::move(element));
    } else {
      own.push_back(std::move(element));
    }
  }
  if (!fits) return own;
  return LTLineElements(line_block_, block.data() + first, line.size());
}

TextLineType LayoutArena::materialize_line(LineId id) {
  auto& line = lines[id.v];
  if (auto* h = std::get_if<ArenaTextLineHorizontal>(&line)) {
    LTTextLineHorizontal out = LTTextLineHorizontal::create(h->word_margin);
    // The box and tracker are taken as grouping left them, not worked out again from the elements.
    out.component = h->component;
    out.x1_tracker = h->x1_tracker;
    out.elements = materialize_elements(line_elements(*h));
    return out;
  }
  auto& v = std::get<ArenaTextLineVertical>(line);
  LTTextLineVertical out = LTTextLineVertical::create(v.word_margin);
  out.component = v.component;
  out.y0_tracker = v.y0_tracker;
  out.elements = materialize_elements(line_elements(v));
  return out;
}

std::vector<TextLineType> LayoutArena::materialize_lines(const std::vector<LineId>& ids) {
  std::vector<TextLineType> out;
  out.reserve(ids.size());
  for (LineId id : ids) out.push_back(materialize_line(id));
  return out;
}

TextBoxType LayoutArena::materialize_box(BoxId id) {
  const ArenaTextBox& box = boxes[id.v];
  if (box.vertical) {
    LTTextBoxVertical out = LTTextBoxVertical::create();
    out.lines.reserve(box.lines.size());
    for (LineId l : box.lines) {
      TextLineType t = materialize_line(l);
      // Grouping puts lines of one orientation in a box, so this test holds for its boxes; a line
      // of the other kind would be left out.
      if (auto* v = std::get_if<LTTextLineVertical>(&t)) out.add(std::move(*v));
    }
    return out;
  }
  LTTextBoxHorizontal out = LTTextBoxHorizontal::create();
  out.lines.reserve(box.lines.size());
  for (LineId l : box.lines) {
    TextLineType t = materialize_line(l);
    if (auto* h = std::get_if<LTTextLineHorizontal>(&t)) out.add(std::move(*h));
  }
  return out;
}

std::vector<TextBoxType> LayoutArena::materialize_boxes(const std::vector<BoxId>& ids) {
  std::vector<TextBoxType> out;
  out.reserve(ids.size());
  for (BoxId id : ids) out.push_back(materialize_box(id));
  return out;
}

}  // namespace vostrel
