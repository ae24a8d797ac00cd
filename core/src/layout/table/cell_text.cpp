/*
 * Turns characters into the string of a cell. Both extract functions end in extract_text_refs,
 * which gathers words, clusters them into lines by line_dir, sorts each line by char_dir, joins
 * its words with spaces and hands the strings to textmap_to_string for rendering. A left-to-right
 * line holding right-to-left script first passes through reorder_visual_words_for_rtl_line, which
 * cuts it into runs by word_bidi_class. The lines hold pointers into the local word list until
 * their text is copied out. UTF-8 is decoded to code points where characters are classified,
 * reversed or set in columns.
 */
#include "layout/table/cell_text.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "layout/table/clustering.h"
#include "layout/table/real_order.h"
#include "layout/table/word_extraction.h"
#include "utils/icu_library.h"
#include "utils/utf8.h"

namespace vostrel::text {

namespace {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  // The loop has no step of its own: next_utf8 moves pos past the character it reads. The byte
  // count reserved above is an upper bound, since a character takes at least one byte.
  for (std::size_t pos = 0; pos < text.size();) out.push_back(next_utf8(text, pos));
  return out;
}

bool is_rtl_code_point(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x0590, 0x05FF},   {0x0600, 0x06FF},   {0x0750, 0x077F}, {0x0870, 0x089F},
      {0x08A0, 0x08FF},   {0xFB1D, 0xFDFF},   {0xFE70, 0xFEFF}, {0x10E60, 0x10E7F},
      {0x1EE00, 0x1EEFF},
  };
  for (const auto& [lo, hi] : kRanges) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

}  // namespace

std::string extract_text_from_char_ids(std::span<const CharObj> chars,
                                       std::span<const table::CharId> ids,
                                       const TextSettings& settings, const ArenaLookup& arena) {
  if (ids.empty()) return {};
  CharRefs refs;
  refs.reserve(ids.size());
  // The id is used as a direct index, so it must lie below chars.size().
  for (table::CharId id : ids) refs.push_back(&chars[id.value]);
  return extract_text_refs(refs, settings, arena);
}

std::string extract_text_refs(std::span<const CharObj* const> chars, const TextSettings& settings,
                              const ArenaLookup& arena) {
  if (chars.empty()) return {};
  const std::vector<WordObj> words = extract_words_refs(chars, settings, arena);
  const TextDir line_dir = settings.line_dir;
  const TextDir char_dir = settings.char_dir;
  std::vector<const WordObj*> refs;
  refs.reserve(words.size());
  for (const WordObj& w : words) refs.push_back(&w);

  // Stacked lines are told apart by their y and side-by-side columns by their x, so the tolerance
  // follows line_dir, not char_dir.
  const double tolerance = is_vertical_dir(line_dir) ? settings.y_tolerance : settings.x_tolerance;
  auto lines = clustering::cluster_objects(
      std::span<const WordObj* const>(refs),
      [line_dir](const WordObj* w) { return get_line_cluster_key(*w, line_dir); }, tolerance, false);

  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (auto& line : lines) {
    reals::stable_sort_by_key(line, [char_dir](const WordObj* w) { return get_line_cluster_key(*w, char_dir); });
    // Not done for Rtl, where textmap_to_string reverses the characters of the whole line itself.
    if (char_dir == TextDir::Ltr &&
        std::any_of(line.begin(), line.end(), [](const WordObj* w) { return contains_rtl_script(w->text); })) {
      line = reorder_visual_words_for_rtl_line(std::move(line));
    }
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) text += ' ';
      text += line[i]->text;
    }
    texts.push_back(std::move(text));
  }
  return textmap_to_string(std::move(texts), line_dir, char_dir);
}

std::string textmap_to_string(std::vector<std::string> lines, TextDir line_dir, TextDir char_dir) {
  if (line_dir == TextDir::Btt || line_dir == TextDir::Rtl) std::reverse(lines.begin(), lines.end());
  std::vector<std::vector<char32_t>> chars;
  chars.reserve(lines.size());
  for (const std::string& l : lines) {
    chars.push_back(code_points(l));
    // Reversing code points rather than bytes keeps multi-byte characters intact.
    if (char_dir == TextDir::Rtl) std::reverse(chars.back().begin(), chars.back().end());
  }

  std::string out;
  if (is_vertical_dir(line_dir)) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (i > 0) out += '\n';
      for (char32_t c : chars[i]) append_utf8(out, c);
    }
    return out;
  }
  // Lines are columns: row i is the i-th character of every line.
  std::size_t n = 0;
  for (const auto& l : chars) n = std::max(n, l.size());
  // Lines "abc" and "d" give the rows "ad", "b " and "c "; for Btt the padding goes in front and
  // the rows are "a ", "b " and "cd". Without padding, l[row] would run past the end of the
  // shorter line.
  const bool pad_front = char_dir == TextDir::Btt;
  for (auto& l : chars) {
    const std::size_t pad = n - l.size();
    l.insert(pad_front ? l.begin() : l.end(), pad, U' ');
  }
  for (std::size_t row = 0; row < n; ++row) {
    if (row > 0) out += '\n';
    for (const auto& l : chars) append_utf8(out, l[row]);
  }
  return out;
}

bool contains_rtl_script(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_rtl_code_point(next_utf8(text, pos))) return true;
  }
  return false;
}

WordBidiClass word_bidi_class(std::string_view text) {
  // Tested first, so a word mixing right-to-left script with Latin letters counts as Rtl.
  if (contains_rtl_script(text)) return WordBidiClass::Rtl;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_utf8(text, pos);
    // The alphabetic characters of ASCII are its letters.
    const bool alphabetic = c < 0x80 ? (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                                     : IcuLibrary::require().has_binary_property(
                                           static_cast<UChar32>(c), UCHAR_ALPHABETIC);
    if (alphabetic) return WordBidiClass::Ltr;
  }
  return WordBidiClass::Neutral;
}

std::vector<const WordObj*> reorder_visual_words_for_rtl_line(std::vector<const WordObj*> words) {
  struct Run {
    std::size_t begin, end;
    WordBidiClass cls;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const WordBidiClass c = word_bidi_class(words[i]->text);
    if (runs.empty() || runs.back().cls != c) runs.push_back(Run{i, i, c});
    runs.back().end = i + 1;
  }
  std::vector<const WordObj*> out;
  out.reserve(words.size());
  // Words R1 R2 12 x y, where R1 and R2 are right-to-left, form the runs [R1 R2] [12] [x y] and
  // come out as x y 12 R2 R1.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(run->begin);
    const auto last = words.begin() + static_cast<std::ptrdiff_t>(run->end);
    if (run->cls == WordBidiClass::Rtl) {
      out.insert(out.end(), std::make_reverse_iterator(last), std::make_reverse_iterator(first));
    } else {
      out.insert(out.end(), first, last);
    }
  }
  return out;
}

}  // namespace vostrel::text
