/*
 * Cuts characters into words in stages: split by `upright`, cluster each group into lines, sort
 * each line in reading order, then break it at blanks, split characters and gaps. The public
 * extract functions share for_each_word, so they agree on the words and their order and differ
 * only in what they accept and return. Up to the merge, everything works on pointers to the
 * caller's characters, which must stay in place as long as any CharRefs is used. Texts are
 * resolved through the arena when needed.
 */
#include "layout/table/word_extraction.h"

#include <cmath>
#include <utility>

#include "layout/analysis/layout_arena.h"
#include "layout/bidi/bidi.h"
#include "layout/table/clustering.h"
#include "layout/table/real_order.h"

namespace vostrel::text {

namespace {

// Along the reading direction a character spans [start, end]; `across` is
// its position across the lines.
struct Span {
  double start;
  double end;
  double across;
};

// Right-to-left and bottom-to-top spans are negated and their ends swapped, so reading on always
// means growing values and one comparison serves all directions. For Rtl, a character at x 10 to
// 15 becomes [-15, -10] and its left neighbour at 4 to 9 becomes [-9, -4], a gap of 1.
Span span_of(const CharObj& c, TextDir dir) {
  switch (dir) {
    case TextDir::Ltr: return {c.x0, c.x1, c.top};
    case TextDir::Rtl: return {-c.x1, -c.x0, c.top};
    case TextDir::Ttb: return {c.top, c.bottom, c.x0};
    case TextDir::Btt: return {-c.bottom, -c.top, c.x0};
  }
  return {c.x0, c.x1, c.top};
}

// Rotated text swaps the roles of the two directions: its lines fall back to `char_dir` here,
// while get_char_dir falls back to `line_dir`. By default upright lines stack top to bottom and
// read left to right, and rotated lines stack left to right and read top to bottom.
TextDir line_dir_of_group(bool upright, const TextSettings& s) {
  if (upright) return s.line_dir;
  return s.line_dir_rotated.value_or(s.char_dir);
}

double line_tolerance(TextDir line_dir, const TextSettings& s) {
  return is_vertical_dir(line_dir) ? s.y_tolerance : s.x_tolerance;
}

// Calls `emit(word characters)` for every word of `chars`, in result order:
// the upright group, then the rotated one.
template <class Emit>
void for_each_word(std::span<const CharObj* const> chars, const TextSettings& settings,
                   const ArenaLookup& arena, Emit&& emit) {
  if (chars.empty()) return;
  CharRefs groups[2];  // upright, rotated
  for (const CharObj* c : chars) groups[c->upright ? 0 : 1].push_back(c);
  for (const CharRefs& group : groups) {
    if (group.empty()) continue;
    std::vector<CharLine> lines;
    if (settings.use_text_flow) {
      // The whole group is one line in input order. Breaks are judged along `char_dir` for both
      // groups, without asking get_char_dir.
      lines.push_back(CharLine{group, settings.char_dir});
    } else {
      lines = iter_chars_to_lines(group, settings);
    }
    for (const CharLine& line : lines) {
      for (CharRefs& word : iter_chars_to_words(line.chars, line.dir, settings, arena))
        emit(std::move(word));
    }
  }
}

}  // namespace

std::string_view char_text(const CharObj& obj, const ArenaLookup& arena) {
  return arena.resolve(obj.text);
}

TextDir get_char_dir(bool upright, const TextSettings& s) {
  if (upright) return s.horizontal_ltr ? s.char_dir : TextDir::Rtl;
  if (!s.vertical_ttb) return TextDir::Btt;
  return s.char_dir_rotated.value_or(s.line_dir);
}

// Keys ascend in reading order, hence the negated values: for Rtl a character ending at x 15 gets
// -15 and sorts before one ending at 9. Ltr repeats x0, so characters with equal x0 tie and the
// stable sort leaves them in cluster order.
std::pair<double, double> get_char_sort_key(const CharObj& c, TextDir dir) {
  switch (dir) {
    case TextDir::Ttb: return {c.top, c.bottom};
    case TextDir::Btt: return {-(c.top + c.height), -c.top};
    case TextDir::Ltr: return {c.x0, c.x0};
    case TextDir::Rtl: return {-c.x1, -c.x0};
  }
  return {c.x0, c.x0};
}

bool char_begins_new_word(const CharObj& prev, const CharObj& curr, TextDir direction,
                          double x_tolerance, double y_tolerance) {
  const bool vertical = is_vertical_dir(direction);
  const double along = vertical ? y_tolerance : x_tolerance;
  const double across = vertical ? x_tolerance : y_tolerance;
  const Span p = span_of(prev, direction);
  const Span c = span_of(curr, direction);
  // The step back compares starts, so overlapping characters stay together. After a character at
  // 10 to 15 with tolerance 3, a start at 12 or 18 continues the word, while 9 or 18.5 breaks it.
  return c.start < p.start || c.start > p.end + along || std::fabs(c.across - p.across) > across;
}

std::vector<CharLine> iter_chars_to_lines(std::span<const CharObj* const> chars,
                                          const TextSettings& settings) {
  const bool upright = chars.empty() || chars.front()->upright;
  const TextDir line_dir = line_dir_of_group(upright, settings);
  const TextDir char_dir = get_char_dir(upright, settings);
  auto clusters = clustering::cluster_objects(
      chars, [line_dir](const CharObj* c) { return get_line_cluster_key(*c, line_dir); },
      line_tolerance(line_dir, settings), false);
  std::vector<CharLine> lines;
  lines.reserve(clusters.size());
  for (CharRefs& cluster : clusters) {
    // Clustering works on the position across the lines, so each line still has to be put in
    // reading order before it can be cut into words.
    reals::stable_sort_by_key(cluster,
                              [char_dir](const CharObj* c) { return get_char_sort_key(*c, char_dir); });
    lines.push_back(CharLine{std::move(cluster), char_dir});
  }
  return lines;
}

std::vector<CharRefs> iter_chars_to_words(std::span<const CharObj* const> ordered,
                                          TextDir direction, const TextSettings& settings,
                                          const ArenaLookup& arena) {
  std::vector<CharRefs> words;
  CharRefs current;
  // The empty check keeps empty words out, which merge_chars relies on when it takes the first
  // character. The clear gives the moved-from vector a known empty state for reuse.
  auto flush = [&] {
    if (!current.empty()) words.push_back(std::move(current));
    current.clear();
  };
  for (const CharObj* curr : ordered) {
    const std::string_view t = char_text(*curr, arena);
    if (!settings.keep_blank_chars && all_unicode_white_space(t)) {
      // The blank joins no word, so the next character has no predecessor to be measured against
      // and starts a new word however small the gap.
      flush();
      continue;
    }
    // An empty text occurs in any setting; a longer one never does.
    if (settings.split_at_punctuation.find(t) != std::string::npos) {
      // The pending word goes out first to keep reading order, and the next character then starts
      // afresh: "a-b" split at "-" gives "a", "-" and "b".
      flush();
      words.push_back(CharRefs{curr});
      continue;
    }
    if (!current.empty()) {
      const CharObj& prev = *current.back();
      // A ratio scales with the previous character, so the same gap can break small text but not
      // large. At ratio 0.15 the tolerance is 3 after size 20 and 1.5 after size 10, so a gap of 2
      // breaks only the latter.
      const double xt =
          settings.x_tolerance_ratio ? *settings.x_tolerance_ratio * prev.size : settings.x_tolerance;
      const double yt =
          settings.y_tolerance_ratio ? *settings.y_tolerance_ratio * prev.size : settings.y_tolerance;
      if (char_begins_new_word(prev, *curr, direction, xt, yt)) flush();
    }
    current.push_back(curr);
  }
  // The last word has nothing after it to end it.
  flush();
  return words;
}

WordObj merge_chars(std::span<const CharObj* const> ordered, const TextSettings& settings,
                    const ArenaLookup& arena) {
  const CharObj& first = *ordered.front();
  const BBox box = clustering::bbox_from_chars(ordered);
  WordObj w;
  w.x0 = box.x0;
  w.top = box.top;
  w.x1 = box.x1;
  w.bottom = box.bottom;
  // The first character's doctop minus top is the page's offset, applied to the box's top. With
  // doctop 900, top 100 and a box top of 98, the word gets 898.
  w.doctop = box.top + (first.doctop - first.top);
  w.width = box.x1 - box.x0;
  w.height = box.bottom - box.top;
  w.upright = first.upright;
  w.direction = get_char_dir(first.upright, settings);
  std::string text;
  // Ligatures are expanded per character because only a whole text matches, and before the
  // reordering, which needs the complete word.
  for (const CharObj* c : ordered) text += expand_ligature(char_text(*c, arena), settings.expand_ligatures);
  w.text = maybe_reorder_bidi_default(std::move(text), settings);
  return w;
}

std::string expand_ligature(std::string_view text, bool expand) {
  if (!expand) return std::string(text);
  static constexpr std::pair<std::string_view, std::string_view> kLigatures[] = {
      {"\xEF\xAC\x80", "ff"},  {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"},
      {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"},
      {"\xEF\xAC\x86", "st"},
  };
  for (const auto& [ligature, expansion] : kLigatures) {
    if (text == ligature) return std::string(expansion);
  }
  return std::string(text);
}

std::string maybe_reorder_bidi_default(std::string text, const TextSettings& s) {
  // Only the settings are tested, so under these directions rotated words are reordered too.
  if (s.horizontal_ltr && s.line_dir == TextDir::Ttb && s.char_dir == TextDir::Ltr)
    return bidi::reorder_text_for_output(std::move(text));
  return text;
}

std::vector<WordObj> extract_words(std::span<const CharObj> chars, const TextSettings& settings,
                                   const ArenaLookup& arena) {
  CharRefs refs;
  refs.reserve(chars.size());
  for (const CharObj& c : chars) refs.push_back(&c);
  return extract_words_refs(refs, settings, arena);
}

std::vector<WordObj> extract_words_refs(std::span<const CharObj* const> chars,
                                        const TextSettings& settings, const ArenaLookup& arena) {
  std::vector<WordObj> out;
  for_each_word(chars, settings, arena,
                [&](CharRefs word) { out.push_back(merge_chars(word, settings, arena)); });
  return out;
}

std::vector<std::pair<WordObj, CharRefs>> extract_word_map(std::span<const CharObj* const> chars,
                                                           const TextSettings& settings,
                                                           const ArenaLookup& arena) {
  std::vector<std::pair<WordObj, CharRefs>> out;
  for_each_word(chars, settings, arena, [&](CharRefs word) {
    // The merge must read `word` before the next line moves it away.
    WordObj w = merge_chars(word, settings, arena);
    out.emplace_back(std::move(w), std::move(word));
  });
  return out;
}

}  // namespace vostrel::text
