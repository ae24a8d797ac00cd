#include "layout/analysis/grouping.h"

#include <algorithm>
#include <cmath>

#include "layout/analysis/rect_soa.h"
#include "utils/cancel_poll.h"

namespace vostrel::grouping {

void add_char_to_horizontal_line_arena(LayoutArena& arena, ArenaTextLineHorizontal& line,
                                       const LTComponent& c, CharId char_idx, double word_margin) {
  const double margin = word_margin * std::max(c.width(), c.height());
  if (line.x1_tracker < c.x0 - margin && line.x1_tracker != kLayoutMax) {
    arena.annos.push_back(LTAnno::create(" "));
    arena.append_element(line, AnnoId{arena.annos.size() - 1});
  }
  line.x1_tracker = c.x1;
  line.component.grow(c);
  arena.append_element(line, char_idx);
}

void add_char_to_vertical_line_arena(LayoutArena& arena, ArenaTextLineVertical& line,
                                     const LTComponent& c, CharId char_idx, double word_margin) {
  const double margin = word_margin * std::max(c.width(), c.height());
  if (c.y1 + margin < line.y0_tracker && line.y0_tracker != -kLayoutMax) {
    arena.annos.push_back(LTAnno::create(" "));
    arena.append_element(line, AnnoId{arena.annos.size() - 1});
  }
  line.y0_tracker = c.y0;
  line.component.grow(c);
  arena.append_element(line, char_idx);
}

void analyze_line(LayoutArena& arena, LineId id) {
  arena.annos.push_back(LTAnno::create("\n"));
  const AnnoId a{arena.annos.size() - 1};
  std::visit([&](auto& l) { arena.append_element(l, a); }, arena.lines[id.v]);
}

namespace {

void add_char(LayoutArena& arena, LineId line, size_t char_idx, double word_margin) {
  const LTComponent& ch = arena.char_box(char_idx);
  if (auto* h = std::get_if<ArenaTextLineHorizontal>(&arena.lines[line.v])) {
    add_char_to_horizontal_line_arena(arena, *h, ch, CharId{char_idx}, word_margin);
  } else {
    add_char_to_vertical_line_arena(arena, std::get<ArenaTextLineVertical>(arena.lines[line.v]), ch,
                                    CharId{char_idx}, word_margin);
  }
}

LineId new_line(LayoutArena& arena, bool vertical, double word_margin) {
  if (vertical) {
    ArenaTextLineVertical l;
    l.word_margin = word_margin;
    l.first = arena.elems.size();
    arena.lines.emplace_back(l);
  } else {
    ArenaTextLineHorizontal l;
    l.word_margin = word_margin;
    l.first = arena.elems.size();
    arena.lines.emplace_back(l);
  }
  return LineId{arena.lines.size() - 1};
}

}  // namespace

std::vector<LineId> group_objects_arena(const LAParams& laparams, LayoutArena& arena) {
  std::vector<LineId> result;
  const size_t n = arena.char_count();
  if (n == 0) return result;
  const double word_margin = laparams.word_margin;
  // Every character, and a space or line end after some of them.
  arena.elems.reserve(arena.elems.size() + n + n / 4);
  // The open line, if any (at most one is open at a time).
  constexpr size_t kNoLine = static_cast<size_t>(-1);
  size_t current = kNoLine;

  CancelPoll poll;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (poll.stop()) break;
    const LTComponent& a = arena.char_box(i);
    const LTComponent& b = arena.char_box(i + 1);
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
        analyze_line(arena, LineId{current});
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
      analyze_line(arena, l);
      result.push_back(l);
    }
  }

  if (current != kNoLine) {
    analyze_line(arena, LineId{current});
    result.push_back(LineId{current});
  } else {
    const LineId l = new_line(arena, false, word_margin);
    add_char(arena, l, n - 1, word_margin);
    analyze_line(arena, l);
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

namespace {

// Neighbours examined per line when building boxes. Ordinary pages have a
// handful per line; only pages stacking thousands of lines on one spot reach
// it, and there the lowest-positioned neighbours stand for the rest.
constexpr size_t kMaxNeighborsPerLine = 1024;

constexpr size_t kNone = static_cast<size_t>(-1);

// Boxes under construction: a union-find over line positions, each set
// carrying its members as a linked list in member order, so that merging a
// box into the next one costs the same whatever its size.
class BoxSets {
 public:
  explicit BoxSets(size_t n)
      : parent_(n, kNone), size_(n, 1), head_(n, kNone), tail_(n, kNone), next_(n, kNone),
        prev_(n, kNone), taken_(n, kNone) {}

  bool assigned(size_t p) const { return parent_[p] != kNone; }

  size_t find(size_t p) {
    size_t r = p;
    while (parent_[r] != r) r = parent_[r];
    while (parent_[p] != r) {
      const size_t up = parent_[p];
      parent_[p] = r;
      p = up;
    }
    return r;
  }

  // Whether the box with root r was already taken while building box `stamp`.
  bool taken_by(size_t r, size_t stamp) const { return taken_[r] == stamp; }
  void mark_taken(size_t r, size_t stamp) { taken_[r] = stamp; }

  // Removes position p from the member list of the box with root r.
  void unlink(size_t r, size_t p) {
    if (prev_[p] != kNone) next_[prev_[p]] = next_[p]; else head_[r] = next_[p];
    if (next_[p] != kNone) prev_[next_[p]] = prev_[p]; else tail_[r] = prev_[p];
    next_[p] = prev_[p] = kNone;
  }

  // The list being built for the new box.
  void append(size_t p) {
    prev_[p] = new_tail_;
    next_[p] = kNone;
    if (new_tail_ != kNone) next_[new_tail_] = p; else new_head_ = p;
    new_tail_ = p;
  }
  void splice_list_of(size_t r) {
    const size_t h = head_[r];
    if (h == kNone) return;
    prev_[h] = new_tail_;
    if (new_tail_ != kNone) next_[new_tail_] = h; else new_head_ = h;
    new_tail_ = tail_[r];
    head_[r] = tail_[r] = kNone;
  }
  void start_new() { new_head_ = new_tail_ = kNone; }

  // Joins the positions and roots into one box holding the list just built.
  void finish_new(const std::vector<size_t>& parts) {
    size_t root = parts.front();
    for (size_t p : parts) {
      if (parent_[p] == kNone) parent_[p] = p;
      if (size_[p] > size_[root]) root = p;
    }
    for (size_t p : parts) {
      if (p != root) {
        parent_[p] = root;
        size_[root] += size_[p];
      }
    }
    head_[root] = new_head_;
    tail_[root] = new_tail_;
  }

  size_t head(size_t r) const { return head_[r]; }
  size_t next(size_t p) const { return next_[p]; }

 private:
  std::vector<size_t> parent_, size_, head_, tail_, next_, prev_, taken_;
  size_t new_head_ = kNone, new_tail_ = kNone;
};

}  // namespace

std::vector<BoxId> group_textlines_arena(const LAParams& laparams, LayoutArena& arena,
                                         const std::vector<LineId>& line_ids) {
  std::vector<BoxId> result;
  const size_t n = line_ids.size();
  if (n == 0) return result;

  std::vector<Box4> bboxes(n);
  for (size_t i = 0; i < n; ++i) bboxes[i] = arena.line_bbox(line_ids[i]);
  const RectSoA soa = RectSoA::from_bboxes(bboxes);

  BoxSets sets(n);
  std::vector<size_t> neighbors;
  std::vector<size_t> search_room;
  std::vector<size_t> parts;  // positions and box roots making up the new box

  // Each line's box takes in the line, its aligned neighbours and the boxes
  // they (and the line) belonged to, in that member order. Boxes are disjoint
  // and a line always brings its own box, so a neighbour whose box was
  // already taken for this line is a member already and needs no test.
  CancelPoll poll;
  for (size_t i = 0; i < n; ++i) {
    if (poll.stop()) return result;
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
    soa.overlap_into(search, neighbors, kMaxNeighborsPerLine, search_room);

    parts.clear();
    sets.start_new();
    // A line already in a box joins through that box's root.
    if (sets.assigned(i)) sets.unlink(sets.find(i), i); else parts.push_back(i);
    sets.append(i);

    auto take_box = [&](size_t r) {
      sets.mark_taken(r, i);
      sets.splice_list_of(r);
      parts.push_back(r);
    };

    for (size_t j : neighbors) {
      if (sets.assigned(j) && sets.taken_by(sets.find(j), i)) continue;
      // Only an aligned neighbour brings its box along: merging every
      // overlapping box would mix orientations and lose lines. The line
      // itself always brings its own box, even when a NaN or negative
      // tolerance makes it fail the test against itself; otherwise it
      // would end up in two boxes.
      if (j == i) {
        if (sets.assigned(i)) take_box(sets.find(i));
        continue;
      }
      if (!arena_lines_aligned(arena, L, line_ids[j], d)) continue;
      if (sets.assigned(j)) {
        const size_t r = sets.find(j);
        sets.unlink(r, j);
        sets.append(j);
        take_box(r);
      } else {
        sets.append(j);
        parts.push_back(j);
      }
    }
    if (sets.assigned(i)) {
      const size_t r = sets.find(i);
      if (!sets.taken_by(r, i)) take_box(r);
    }
    sets.finish_new(parts);
  }

  // Boxes in the order of their lowest-positioned member line.
  std::vector<uint8_t> box_done(n, 0);
  for (size_t p = 0; p < n; ++p) {
    const size_t r = sets.find(p);
    if (box_done[r]) continue;
    box_done[r] = 1;
    ArenaTextBox tb;
    tb.vertical = arena.line_is_vertical(line_ids[sets.head(r)]);
    for (size_t m = sets.head(r); m != kNone; m = sets.next(m)) tb.lines.push_back(line_ids[m]);
    result.push_back(arena.push_box(std::move(tb)));
  }
  return result;
}

}  // namespace vostrel::grouping
