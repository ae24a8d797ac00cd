// LTLayoutContainer::analyze: characters into lines and boxes in reading order.
#include <algorithm>

#include "layout/analysis/container_analysis.h"
#include "layout/analysis/grouping.h"
#include "layout/analysis/reading_order.h"
#include "layout/analysis/spatial/box_grouping.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"
#include "utils/prefault.h"

namespace vostrel {

void LTLayoutContainer::analyze(const LAParams& laparams) {
  std::vector<LTItem> taken = std::move(items);
  // A moved-from vector is only guaranteed to be valid, not empty.
  items.clear();

  LayoutArena arena;
  std::vector<LTItem> others;
  // The block is kept with the page: reserve the characters only.
  const auto nchars = static_cast<size_t>(std::count_if(
      taken.begin(), taken.end(), [](const LTItem& i) { return std::holds_alternative<LTChar>(i); }));
  others.reserve(taken.size() - nchars);
  arena.reserve_chars(nchars);
  for (auto& item : taken) {
    if (auto* c = std::get_if<LTChar>(&item)) {
      arena.push_char(std::move(*c));
    } else {
      others.push_back(std::move(item));
    }
  }
  taken.clear();
  analyze_with_arena(
      *this, arena, others.size(),
      [&others](std::vector<LTItem>& out) {
        // Moving out of `others` makes this callback good for one call; analyze_with_arena calls
        // it once on either path.
        std::move(others.begin(), others.end(), std::back_inserter(out));
      },
      laparams);
}

// Refills container.items with the text boxes in reading order, then the other items, then the
// empty lines. `other_count` must match what `emit_others` appends, because the reserve and the
// prefault below are sized from it before the callback runs.
void analyze_with_arena(LTLayoutContainer& container, LayoutArena& arena, size_t other_count,
                        const EmitOthers& emit_others, const LAParams& laparams) {
  std::vector<LTItem>& items = container.items;
  items.clear();
  if (arena.char_count() == 0) {
    items.reserve(other_count);
    emit_others(items);
    return;
  }

  const std::vector<LineId> line_ids = grouping::group_objects_arena(laparams, arena);
  std::vector<LineId> empty_lines;
  std::vector<LineId> text_lines;
  for (LineId id : line_ids) {
    (arena.line_is_empty(id) ? empty_lines : text_lines).push_back(id);
  }
  const std::vector<BoxId> box_ids = grouping::group_textlines_arena(laparams, arena, text_lines);
  std::vector<TextBoxType> boxes = arena.materialize_boxes(box_ids);
  std::vector<TextLineType> empties = arena.materialize_lines(empty_lines);

  // Presence is tested, not the number: a boxes_flow of 0.0 still takes the group path.
  if (!laparams.boxes_flow) {
    order_boxes_fixed(boxes, laparams);
  } else {
    std::vector<LTTextGroup> trees =
        group_textboxes_exact_owned(laparams, std::move(boxes), &arena.grouping);
    IndexAssigner assigner;
    boxes.clear();
    // Members must be in order before a tree is numbered. One assigner serves all the trees, so
    // the second tree's first box gets the number after the first tree's last.
    for (auto& tree : trees) {
      tree.analyze(laparams);
      assigner.run(tree);
    }
    for (const auto& tree : trees) {
      // These are copies, since the trees keep their own boxes and move into container.groups
      // afterwards.
      std::vector<TextBoxType> collected = tree.collect_textboxes();
      std::move(collected.begin(), collected.end(), std::back_inserter(boxes));
    }
    std::stable_sort(boxes.begin(), boxes.end(), [](const TextBoxType& a, const TextBoxType& b) {
      return index_of(a) < index_of(b);
    });
    container.groups = std::move(trees);
  }

  const size_t count = boxes.size() + other_count + empties.size();
  // Has to be read before the reserve, after which capacity is at least `count` and the test could
  // not succeed.
  const bool fresh = items.capacity() < count;
  items.reserve(count);
  // Every slot is written below: a fresh list of thousands of items is
  // mapped in one call rather than a fault per page.
  if (fresh) prefault_for_write(items.data(), count * sizeof(LTItem));
  for (auto& b : boxes) items.emplace_back(std::move(b));
  emit_others(items);
  for (auto& l : empties) items.emplace_back(std::move(l));
}

}  // namespace vostrel
