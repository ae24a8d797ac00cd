#include "layout/analysis/grouping.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "layout/analysis/rect_soa.h"

namespace vostrel::grouping {

void add_char_to_horizontal_line_arena(std::vector<LTAnno>& annos, ArenaTextLineHorizontal& line,
                                       const LTChar& ch, CharId char_idx, double word_margin) {
  const LTComponent& c = ch.component;
  const double margin = word_margin * std::max(c.width(), c.height());
  if (line.x1_tracker < c.x0 - margin && line.x1_tracker != kLayoutMax) {
    annos.push_back(LTAnno::create(" "));
    line.elements.emplace_back(AnnoId{annos.size() - 1});
  }
  line.x1_tracker = c.x1;
  line.component.grow(c);
  line.elements.emplace_back(char_idx);
}

void add_char_to_vertical_line_arena(std::vector<LTAnno>& annos, ArenaTextLineVertical& line,
                                     const LTChar& ch, CharId char_idx, double word_margin) {
  const LTComponent& c = ch.component;
  const double margin = word_margin * std::max(c.width(), c.height());
  if (c.y1 + margin < line.y0_tracker && line.y0_tracker != -kLayoutMax) {
    annos.push_back(LTAnno::create(" "));
    line.elements.emplace_back(AnnoId{annos.size() - 1});
  }
  line.y0_tracker = c.y0;
  line.component.grow(c);
  line.elements.emplace_back(char_idx);
}

void analyze_line(std::vector<LTAnno>& annos, std::vector<ArenaTextLine>& lines, LineId id) {
  annos.push_back(LTAnno::create("\n"));
  const AnnoId a{annos.size() - 1};
  std::visit([a](auto& l) { l.elements.emplace_back(a); }, lines[id.v]);
}

namespace {

void add_char(LayoutArena& arena, LineId line, size_t char_idx, double word_margin) {
  const LTChar& ch = arena.char_at(char_idx);
  if (auto* h = std::get_if<ArenaTextLineHorizontal>(&arena.lines[line.v])) {
    add_char_to_horizontal_line_arena(arena.annos, *h, ch, CharId{char_idx}, word_margin);
  } else {
    add_char_to_vertical_line_arena(arena.annos, std::get<ArenaTextLineVertical>(arena.lines[line.v]),
                                    ch, CharId{char_idx}, word_margin);
  }
}

LineId new_line(LayoutArena& arena, bool vertical, double word_margin) {
  if (vertical) {
    ArenaTextLineVertical l;
    l.word_margin = word_margin;
    arena.lines.emplace_back(std::move(l));
  } else {
    ArenaTextLineHorizontal l;
    l.word_margin = word_margin;
    arena.lines.emplace_back(std::move(l));
  }
  return LineId{arena.lines.size() - 1};
}

}  // namespace

std::vector<LineId> group_objects_arena(const LAParams& laparams, LayoutArena& arena) {
  std::vector<LineId> result;
  const size_t n = arena.char_count();
  if (n == 0) return result;
  const double word_margin = laparams.word_margin;
  // The open line, if any (at most one is open at a time).
  constexpr size_t kNoLine = static_cast<size_t>(-1);
  size_t current = kNoLine;

  for (size_t i = 0; i + 1 < n; ++i) {
    const LTComponent& a = arena.char_at(i).component;
    const LTComponent& b = arena.char_at(i + 1).component;
    const bool halign =
        a.is_voverlap(b) &&
        laparams.line_overlap * std::min(a.height(), b.height()) < a.voverlap(b) &&
        a.hdistance(b) < laparams.char_margin * std::max(a.width(), b.width());
    const bool valign =
        laparams.detect_vertical && a.is_hoverlap(b) &&
        laparams.line_overlap * std::min(a.width(), b.width()) < a.hoverlap(b) &&
        a.vdistance(b) < laparams.char_margin * std::max(a.height(), b.height());

    if (current != kNoLine) {
      const bool vertical = arena.line_is_vertical(LineId{current});
      if ((!vertical && halign) || (vertical && valign)) {
        add_char(arena, LineId{current}, i + 1, word_margin);
      } else {
        analyze_line(arena.annos, arena.lines, LineId{current});
        result.push_back(LineId{current});
        current = kNoLine;
      }
    } else if (valign && !halign) {
      const LineId l = new_line(arena, true, word_margin);
      add_char(arena, l, i, word_margin);
      add_char(arena, l, i + 1, word_margin);
      current = l.v;
    } else if (halign && !valign) {
      const LineId l = new_line(arena, false, word_margin);
      add_char(arena, l, i, word_margin);
      add_char(arena, l, i + 1, word_margin);
      current = l.v;
    } else {
      const LineId l = new_line(arena, false, word_margin);
      add_char(arena, l, i, word_margin);
      analyze_line(arena.annos, arena.lines, l);
      result.push_back(l);
    }
  }

  if (current != kNoLine) {
    analyze_line(arena.annos, arena.lines, LineId{current});
    result.push_back(LineId{current});
  } else {
    const LineId l = new_line(arena, false, word_margin);
    add_char(arena, l, n - 1, word_margin);
    analyze_line(arena.annos, arena.lines, l);
    result.push_back(l);
  }
  return result;
}

namespace {

// The smallest of the three edge differences is within tolerance; any NaN
// difference makes the lines not aligned.
bool edges_agree(double first, double last, double centre, double tolerance) {
  if (std::isnan(first) || std::isnan(last) || std::isnan(centre)) return false;
  return std::min({first, last, centre}) <= tolerance;
}

}  // namespace

bool arena_lines_aligned(const LayoutArena& arena, LineId lid, LineId nlid, double tolerance) {
  if (arena.line_is_vertical(lid) != arena.line_is_vertical(nlid)) return false;
  const Box4 a = arena.line_bbox(lid);
  const Box4 b = arena.line_bbox(nlid);
  if (!arena.line_is_vertical(lid)) {
    const double ha = a[3] - a[1], hb = b[3] - b[1];
    if (!(std::fabs(hb - ha) <= tolerance)) return false;
    return edges_agree(std::fabs(b[0] - a[0]), std::fabs(b[2] - a[2]),
                       std::fabs((b[0] + b[2]) * 0.5 - (a[0] + a[2]) * 0.5), tolerance);
  }
  const double wa = a[2] - a[0], wb = b[2] - b[0];
  if (!(std::fabs(wb - wa) <= tolerance)) return false;
  return edges_agree(std::fabs(b[1] - a[1]), std::fabs(b[3] - a[3]),
                     std::fabs((b[1] + b[3]) * 0.5 - (a[1] + a[3]) * 0.5), tolerance);
}

std::vector<BoxId> group_textlines_arena(const LAParams& laparams, LayoutArena& arena,
                                         const std::vector<LineId>& line_ids) {
  std::vector<BoxId> result;
  const size_t n = line_ids.size();
  if (n == 0) return result;

  std::vector<Box4> bboxes(n);
  for (size_t i = 0; i < n; ++i) bboxes[i] = arena.line_bbox(line_ids[i]);
  const RectSoA soa = RectSoA::from_bboxes(bboxes);

  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> line_to_box(n, kNone);
  std::vector<std::optional<std::vector<size_t>>> box_contents;
  box_contents.reserve(n);
  std::vector<size_t> neighbors;
  std::vector<size_t> members;
  std::vector<uint8_t> seen(n, 0);

  // Moves the whole of position p's current box into `members`.
  auto take_box_of = [&](size_t p) {
    const size_t b = line_to_box[p];
    if (b == kNone || !box_contents[b]) return;
    auto& content = *box_contents[b];
    members.insert(members.end(), content.begin(), content.end());
    box_contents[b].reset();
  };

  for (size_t i = 0; i < n; ++i) {
    const LineId L = line_ids[i];
    const Box4& bb = bboxes[i];
    const bool vertical = arena.line_is_vertical(L);
    double d;
    Box4 search;
    if (!vertical) {
      d = laparams.line_margin * (bb[3] - bb[1]);
      search = {bb[0], bb[1] - d, bb[2], bb[3] + d};
    } else {
      d = laparams.line_margin * (bb[2] - bb[0]);
      search = {bb[0] - d, bb[1], bb[2] + d, bb[3]};
    }
    soa.overlap_into(search, neighbors);

    members.clear();
    members.push_back(i);
    bool own_box_taken = false;
    for (size_t j : neighbors) {
      // Only an aligned neighbour brings its box along: merging every
      // overlapping box would mix orientations and lose lines. The line
      // itself always brings its own box, even when a NaN or negative
      // tolerance makes it fail the test against itself; otherwise it
      // would end up in two boxes.
      const bool aligned = j == i || arena_lines_aligned(arena, L, line_ids[j], d);
      if (!aligned) continue;
      members.push_back(j);
      take_box_of(j);
      if (j == i) own_box_taken = true;
    }
    if (!own_box_taken) take_box_of(i);

    std::vector<size_t> unique;
    unique.reserve(members.size());
    for (size_t m : members) {
      if (!seen[m]) {
        seen[m] = 1;
        unique.push_back(m);
      }
    }
    for (size_t m : unique) seen[m] = 0;

    const size_t box = box_contents.size();
    for (size_t m : unique) line_to_box[m] = box;
    box_contents.emplace_back(std::move(unique));
  }

  std::vector<uint8_t> box_done(box_contents.size(), 0);
  for (size_t p = 0; p < n; ++p) {
    const size_t b = line_to_box[p];
    if (b == kNone || box_done[b]) continue;
    box_done[b] = 1;
    if (!box_contents[b]) continue;
    std::vector<size_t> unique;
    for (size_t m : *box_contents[b]) {
      if (!seen[m]) {
        seen[m] = 1;
        unique.push_back(m);
      }
    }
    for (size_t m : unique) seen[m] = 0;
    if (unique.empty()) continue;
    ArenaTextBox tb;
    tb.vertical = arena.line_is_vertical(line_ids[unique.front()]);
    tb.lines.reserve(unique.size());
    for (size_t m : unique) tb.lines.push_back(line_ids[m]);
    result.push_back(arena.push_box(std::move(tb)));
  }
  return result;
}

}  // namespace vostrel::grouping
