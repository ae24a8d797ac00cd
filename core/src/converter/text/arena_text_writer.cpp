#include "converter/text/arena_text_writer.h"

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include "layout/analysis/grouping.h"
#include "layout/analysis/layout_arena.h"
#include "layout/analysis/reading_order.h"
#include "layout/analysis/spatial/box_grouping.h"
#include "utils/cancel_poll.h"

namespace vostrel {
namespace {

// A text box as ordering sees it: its lines in member order (only those of
// the box's orientation, at [first, first + count) of the page's list of
// box lines) and its extent.
struct BoxShape {
  bool vertical = false;
  LTComponent component = kEmptyComponent;
  size_t first = 0;
  size_t count = 0;
};

// The box's lines go to the end of `lines`: one list for the page instead
// of one per box.
BoxShape shape_of(const LayoutArena& layout, const ArenaTextBox& box, std::vector<LineId>& lines) {
  BoxShape s;
  s.vertical = box.vertical;
  s.first = lines.size();
  for (LineId l : box.lines) {
    if (layout.line_is_vertical(l) != box.vertical) continue;
    s.component.grow(std::visit([](const auto& x) -> const LTComponent& { return x.component; },
                                layout.lines[l.v]));
    lines.push_back(l);
  }
  s.count = lines.size() - s.first;
  return s;
}

// The text of the box's lines top to bottom (right to left for vertical
// boxes), as a box orders them.
void append_box_text(const LayoutArena& layout, const BoxShape& box,
                     const std::vector<LineId>& lines, std::string& out) {
  const LineId* in_box = lines.data() + box.first;
  if (box.count < 2) {
    if (box.count == 1) out += layout.line_text(in_box[0]);
    return;
  }
  std::vector<double> keys(box.count);
  for (size_t i = 0; i < box.count; ++i) {
    const Box4 b = layout.line_bbox(in_box[i]);
    keys[i] = box.vertical ? -b[2] : -b[3];
  }
  for (size_t i : stable_order_by_key(keys)) out += layout.line_text(in_box[i]);
}

// Reading order of the boxes with hierarchical grouping, from the merges
// alone: the text needs the order, not the group trees.
std::vector<size_t> flow_order(const std::vector<BoxShape>& shapes, const LAParams& laparams,
                               GroupingScratch& scratch) {
  std::vector<Box4> boxes;
  std::vector<uint8_t> vertical;
  boxes.reserve(shapes.size());
  vertical.reserve(shapes.size());
  for (const BoxShape& s : shapes) {
    boxes.push_back(s.component.bbox());
    vertical.push_back(s.vertical);
  }
  const std::vector<GroupingMerge> merges =
      grouping_merges(boxes, kMaxQueuedGroupingEntries, &scratch);
  return merged_box_order(boxes, vertical, merges, laparams);
}

std::vector<size_t> fixed_order(const std::vector<BoxShape>& shapes) {
  std::vector<std::tuple<int64_t, int64_t, int64_t>> keys(shapes.size());
  for (size_t i = 0; i < shapes.size(); ++i) {
    keys[i] = fixed_box_key(shapes[i].component, shapes[i].vertical);
  }
  return stable_order_by_fixed_key(keys);
}

// Characters inside figures, nested ones included, in drawing order. A
// figure from the text road holds its characters in text_chars, where marks
// place its nested figures; the rest of its items follow.
void append_figure_text(const ArenaFigure& figure, const ArenaLookup& arena, std::string& out) {
  struct Frame {
    const ArenaFigure* figure;
    size_t next_char;
    size_t next_item;
  };
  std::vector<Frame> open{{&figure, 0, 0}};
  while (!open.empty()) {
    Frame& top = open.back();
    const ArenaItemList& items = top.figure->items;
    const ArenaTextCharList& chars = top.figure->text_chars;
    const ArenaFigure* nested = nullptr;
    // `top` may move when a frame is pushed; it is not used past this point.
    if (top.next_char < chars.size()) {
      const ArenaTextChar& c = chars[top.next_char++];
      if (!c.figure_mark) {
        out += arena.resolve(c.text);
        continue;
      }
      while (top.next_item < items.size() && nested == nullptr) {
        nested = items[top.next_item++].get_if<ArenaFigure>();
      }
    } else if (top.next_item < items.size()) {
      const ArenaItem& item = items[top.next_item++];
      if (const auto* c = item.get_if<ArenaChar>()) {
        out += arena.resolve(c->text);
      } else {
        nested = item.get_if<ArenaFigure>();
      }
    } else {
      open.pop_back();
      continue;
    }
    if (nested != nullptr) open.push_back({nested, 0, 0});
  }
}

// Lines, boxes and their order from the characters in `layout`, then the
// characters inside figures and the lines without visible text.
void write_collected_text(const ArenaPage& page, const ArenaLookup& arena,
                          const LAParams& laparams, LayoutArena& layout, std::string& out) {
  std::vector<LineId> empty_lines;
  if (layout.char_count() > 0) {
    const std::vector<LineId> line_ids = grouping::group_objects_arena(laparams, layout);
    std::vector<LineId> text_lines;
    for (LineId id : line_ids) (layout.line_is_empty(id) ? empty_lines : text_lines).push_back(id);
    const std::vector<BoxId> box_ids = grouping::group_textlines_arena(laparams, layout, text_lines);

    std::vector<BoxShape> shapes;
    std::vector<LineId> box_lines;
    shapes.reserve(box_ids.size());
    box_lines.reserve(text_lines.size());
    for (BoxId id : box_ids) shapes.push_back(shape_of(layout, layout.boxes[id.v], box_lines));
    const std::vector<size_t> order =
        laparams.boxes_flow ? flow_order(shapes, laparams, layout.grouping) : fixed_order(shapes);
    CancelPoll poll;
    for (size_t b : order) {
      if (poll.stop()) break;
      append_box_text(layout, shapes[b], box_lines, out);
      out += '\n';
    }
  }
  for (const ArenaItem& item : page.items) {
    if (const auto* f = item.get_if<ArenaFigure>()) append_figure_text(*f, arena, out);
  }
  for (LineId l : empty_lines) out += layout.line_text(l);
  out += '\x0c';
}

}  // namespace

void write_arena_page_text(const ArenaPage& page, const ArenaLookup& arena,
                           const LAParams& laparams, std::string& out) {
  LayoutArena layout;
  write_arena_page_text(page, arena, laparams, layout, out);
}

void write_arena_page_text(const ArenaPage& page, const ArenaLookup& arena,
                           const LAParams& laparams, LayoutArena& layout, std::string& out) {
  layout.clear();
  layout.reserve_text_chars(page.items.size());
  for (const ArenaItem& item : page.items) {
    if (const auto* c = item.get_if<ArenaChar>()) {
      layout.push_text_char(LTComponent::from_box(c->bbox), arena.resolve(c->text));
    }
  }
  write_collected_text(page, arena, laparams, layout, out);
}

void write_text_only_page_text(const ArenaPage& page, const ArenaLookup& arena,
                               const LAParams& laparams, LayoutArena& layout, std::string& out) {
  // Characters the page holds itself too: a page cut short by unbalanced
  // figures keeps them there.
  for (const ArenaTextChar& c : page.text_chars) {
    if (!c.figure_mark) layout.push_text_char(LTComponent::from_box(c.bbox), arena.resolve(c.text));
  }
  write_collected_text(page, arena, laparams, layout, out);
}

}  // namespace vostrel
