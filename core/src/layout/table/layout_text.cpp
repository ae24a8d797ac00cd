/*
 * Turns the characters of a cell into text on a character grid. Characters are first grouped into
 * words, the words are clustered into lines along the line direction, and each word's distance
 * from the cell's edge becomes a row and a column. Output is appended strictly forward, so
 * num_newlines and line_len track what has already been written and each new position is reached
 * by adding only the difference.
 */
#include "layout/table/layout_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/reading_order.h"
#include "layout/table/clustering.h"
#include "layout/table/real_order.h"
#include "layout/table/word_extraction.h"
#include "utils/utf8.h"

namespace vostrel::text {

namespace {

// Where distances are measured from in the cell, and where a word sits,
// along a direction.
double bbox_origin(const BBox& b, TextDir dir) {
  switch (dir) {
    case TextDir::Ttb: return b.top;
    case TextDir::Btt: return b.bottom;
    case TextDir::Ltr: return b.x0;
    case TextDir::Rtl: return b.x1;
  }
  return b.top;
}

double word_position(const WordObj& w, TextDir dir) {
  switch (dir) {
    case TextDir::Ttb: return w.top;
    case TextDir::Btt: return w.bottom;
    case TextDir::Ltr: return w.x0;
    case TextDir::Rtl: return w.x1;
  }
  return w.top;
}

// Distances grow in the reading direction: upward for Btt, leftward for Rtl.
double signed_distance(double position, double origin, TextDir dir) {
  // For Rtl, a word ending at 180 in a cell ending at 200 gives d = -20, returned as 20, which is
  // column 3 after dividing by 7.25 and rounding.
  const double d = position - origin;
  return dir == TextDir::Btt || dir == TextDir::Rtl ? -d : d;
}

// Bounding both signs also keeps later subtractions, such as x_distance - line_len, far from
// 64-bit overflow when a count was saturated.
int64_t capped(int64_t v) { return std::clamp(v, -kMaxLayoutCount, kMaxLayoutCount); }

// Callers pass differences that may be negative; without the test the cast would turn them into an
// enormous length.
void append_spaces(std::string& out, int64_t n) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

}  // namespace

int64_t layout_count(double v) { return saturating_trunc_i64(std::round(v)); }

std::string extract_text_from_char_ids_layout(std::span<const CharObj> chars,
                                              std::span<const table::CharId> ids,
                                              const TextSettings& settings, const BBox& layout_bbox,
                                              const ArenaLookup& arena) {
  // Each id must be a valid index into `chars`; the pointers collected below refer to its elements
  // and are not copies.
  if (ids.empty()) return {};
  CharRefs refs;
  refs.reserve(ids.size());
  for (table::CharId id : ids) refs.push_back(&chars[id.value]);
  return extract_text_layout_refs(refs, settings, layout_bbox, arena);
}

std::string extract_text_layout_refs(std::span<const CharObj* const> chars,
                                     const TextSettings& settings, const BBox& layout_bbox,
                                     const ArenaLookup& arena) {
  std::vector<std::pair<WordObj, CharRefs>> words = extract_word_map(chars, settings, arena);
  if (words.empty()) return {};

  const int64_t width_chars = capped(layout_count(layout_bbox.width() / kLayoutXDensity));
  const int64_t height_chars = capped(layout_count(layout_bbox.height() / kLayoutYDensity));
  const TextDir line_dir = settings.line_dir;
  const TextDir char_dir = settings.char_dir;
  const double tolerance = is_vertical_dir(line_dir) ? settings.y_tolerance : settings.x_tolerance;

  auto line_key = [&](std::size_t i) { return get_line_cluster_key(words[i].first, line_dir); };
  auto char_key = [&](std::size_t i) { return get_line_cluster_key(words[i].first, char_dir); };

  // Word positions in reading order; text flow keeps the word map's order.
  std::vector<std::size_t> order(words.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!settings.use_text_flow) reals::stable_sort_by_key(order, line_key);
  std::vector<double> keys;
  keys.reserve(order.size());
  for (std::size_t i : order) keys.push_back(line_key(i));
  std::vector<std::vector<std::size_t>> lines =
      clustering::cluster_positions(keys, tolerance, settings.use_text_flow);
  // The clusters hold positions in `keys`, which follow `order`; map them back to indices into
  // `words`.
  for (auto& line : lines) {
    for (std::size_t& p : line) p = order[p];
  }

  const double y_origin = bbox_origin(layout_bbox, line_dir);
  const double x_origin = bbox_origin(layout_bbox, char_dir);
  std::string out;
  int64_t num_newlines = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::size_t>& line = lines[i];
    // Taken before the line is sorted by char_key, since sorting first could let a different word
    // decide the row.
    const double y = signed_distance(word_position(words[line.front()].first, line_dir), y_origin, line_dir);
    // Rows still to go: y = 40 rounds to row 3, so with one newline already written two more are
    // needed.
    const int64_t y_distance = capped(layout_count(y / kLayoutYDensity)) - num_newlines;
    const int64_t newlines = std::max<int64_t>(i > 0 ? 1 : 0, y_distance);
    for (int64_t k = 0; k < newlines; ++k) {
      // Pads blank rows only; the first newline after a text line just ends that line.
      if ((out.empty() || out.back() == '\n') && width_chars > 0) append_spaces(out, width_chars);
      out += '\n';
    }
    num_newlines += newlines;

    int64_t line_len = 0;
    if (!settings.use_text_flow) reals::stable_sort_by_key(line, char_key);
    for (std::size_t w : line) {
      const double x =
          signed_distance(word_position(words[w].first, char_dir), x_origin, char_dir);
      const int64_t x_distance = capped(layout_count(x / kLayoutXDensity));
      // Words after the first text get at least one space even when they overlap: with line_len 5,
      // column 10 gives 5 spaces and column 4 gives 1.
      const int64_t spaces = std::max(std::min<int64_t>(1, line_len), x_distance - line_len);
      append_spaces(out, spaces);
      line_len += std::max<int64_t>(spaces, 0);
      for (const CharObj* c : words[w].second) {
        const std::string t = expand_ligature(char_text(*c, arena), settings.expand_ligatures);
        out += t;
        // Measured after ligature expansion and not in bytes, so the next word's column matches
        // what was written.
        line_len += static_cast<int64_t>(utf8_length(t));
      }
    }
    // A row already longer than the width gives a negative count and is left as it is, not cut.
    if (width_chars > 0) append_spaces(out, width_chars - line_len);
  }

  if (height_chars > 0) {
    const int64_t m = height_chars - (num_newlines + 1);
    if (m > 0) {
      out += '\n';
      for (int64_t k = 1; k < m; ++k) {
        append_spaces(out, width_chars);
        out += '\n';
      }
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
  }
  // Runs last, on the whole text, so the column arithmetic above is done before any reordering.
  return maybe_reorder_bidi_default(std::move(out), settings);
}

}  // namespace vostrel::text
