// The plain text of a table cell: its words clustered into text lines,
// each line's words joined by one space, the lines rendered in the line
// and character directions of the settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena/arena_lookup.h"
#include "layout/table/char_obj.h"
#include "layout/table/table_ids.h"
#include "layout/table/text_dir.h"
#include "layout/table/text_settings.h"
#include "layout/table/word_obj.h"

namespace vostrel::text {

// The text of the characters at positions `ids` of `chars` (empty for none).
std::string extract_text_from_char_ids(std::span<const CharObj> chars,
                                       std::span<const table::CharId> ids,
                                       const TextSettings& settings, const ArenaLookup& arena);

// The text of the referenced characters: words by line_dir lines, each line
// by char_dir, as set (neither horizontal_ltr nor rotation changes them).
std::string extract_text_refs(std::span<const CharObj* const> chars, const TextSettings& settings,
                              const ArenaLookup& arena);

// Line texts rendered in reading order: reversed for Btt/Rtl lines, each
// reversed for Rtl characters; vertical line directions join the lines
// with "\n", horizontal ones (lines are columns) give one row per character
// position, shorter lines padded with spaces (in front for Btt characters).
std::string textmap_to_string(std::vector<std::string> lines, TextDir line_dir, TextDir char_dir);

// Whether the text holds a character of a right-to-left script (Hebrew,
// Arabic and their supplements and presentation forms, and a few others).
bool contains_rtl_script(std::string_view text);

enum class WordBidiClass : uint8_t { Rtl = 0, Ltr = 1, Neutral = 2 };

// Rtl for right-to-left script, else Ltr when some character is
// alphabetic, else Neutral (digits, punctuation).
WordBidiClass word_bidi_class(std::string_view text);

// The words of a line holding right-to-left script, given left to right,
// in reading order: runs of one class, words reversed inside right-to-left
// runs, and the runs reversed.
std::vector<const WordObj*> reorder_visual_words_for_rtl_line(std::vector<const WordObj*> words);

}  // namespace vostrel::text
