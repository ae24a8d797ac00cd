// Words and lines from a page's characters under TextSettings, in any
// reading direction. Characters come in two groups, upright ones and rotated
// ones (the upright group's words come first); each group is clustered into
// lines on its line direction, each line read in its character direction and
// cut into words. Words and lines refer to the caller's characters.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena/arena_lookup.h"
#include "layout/table/char_line.h"
#include "layout/table/char_obj.h"
#include "layout/table/text_dir.h"
#include "layout/table/text_settings.h"
#include "layout/table/word_obj.h"

namespace vostrel::text {

using CharRefs = std::vector<const CharObj*>;

// The character's text, from the arena that collected it.
std::string_view char_text(const CharObj& obj, const ArenaLookup& arena);

// The direction characters are read in: for upright ones `char_dir`, or Rtl
// when `horizontal_ltr` is false; for rotated ones `char_dir_rotated`
// (else `line_dir`), or Btt when `vertical_ttb` is false.
TextDir get_char_dir(bool upright, const TextSettings& settings);

// The key lines are clustered and ordered on: Ttb top, Btt -bottom, Ltr x0,
// Rtl -x1. For words and characters alike.
template <class Obj>
double get_line_cluster_key(const Obj& obj, TextDir dir) {
  switch (dir) {
    case TextDir::Ttb: return obj.top;
    case TextDir::Btt: return -obj.bottom;
    case TextDir::Ltr: return obj.x0;
    case TextDir::Rtl: return -obj.x1;
  }
  return obj.top;
}

// The key characters are ordered on within a line, compared pairwise.
std::pair<double, double> get_char_sort_key(const CharObj& obj, TextDir dir);

// Whether `curr` starts a new word after `prev` when read in `direction`:
// it steps back, jumps ahead by more than the tolerance along the line, or
// moves across it by more than the tolerance across. NaN never breaks.
bool char_begins_new_word(const CharObj& prev, const CharObj& curr, TextDir direction,
                          double x_tolerance, double y_tolerance);

// The lines of one group of characters of equal `upright` (the first one
// decides; an empty group counts as upright), each with its direction.
std::vector<CharLine> iter_chars_to_lines(std::span<const CharObj* const> chars,
                                          const TextSettings& settings);

// One line in reading order cut into words (never empty); blanks are
// dropped unless `keep_blank_chars`, and split_at_punctuation characters
// become words of their own.
std::vector<CharRefs> iter_chars_to_words(std::span<const CharObj* const> ordered,
                                          TextDir direction, const TextSettings& settings,
                                          const ArenaLookup& arena);

// The word made of `ordered` (non-empty, reading order).
WordObj merge_chars(std::span<const CharObj* const> ordered, const TextSettings& settings,
                    const ArenaLookup& arena);

// The expansion of a text that is exactly one Latin ligature character
// (U+FB00..U+FB06) when `expand`; otherwise a copy.
std::string expand_ligature(std::string_view text, bool expand);

// Visual order for output (bidi::reorder_text_for_output) under the default
// directions (horizontal_ltr, Ttb lines, Ltr characters); else unchanged.
std::string maybe_reorder_bidi_default(std::string text, const TextSettings& settings);

std::vector<WordObj> extract_words(std::span<const CharObj> chars, const TextSettings& settings,
                                   const ArenaLookup& arena);
std::vector<WordObj> extract_words_refs(std::span<const CharObj* const> chars,
                                        const TextSettings& settings, const ArenaLookup& arena);
// The words with their characters in reading order.
std::vector<std::pair<WordObj, CharRefs>> extract_word_map(std::span<const CharObj* const> chars,
                                                           const TextSettings& settings,
                                                           const ArenaLookup& arena);

}  // namespace vostrel::text
