// Display order of finished text: right-to-left runs reversed line by line
// (Unicode bidirectional algorithm), and Arabic presentation forms replaced by
// their compatibility equivalents. Pure functions over UTF-8 text.
#pragma once

#include <string>
#include <string_view>

#include <unicode/uchar.h>

namespace vostrel::bidi {

// Whether a code point of this bidirectional class can give a line a level
// other than 0: a right-to-left letter, an Arabic number, or an explicit
// embedding, override or isolate.
bool direction_may_reorder(UCharDirection d);

// True when the code point's bidirectional class is known, without asking
// ICU, to be one that cannot change a line's order (Latin, Greek, Cyrillic,
// the Indic and CJK scripts, most punctuation and symbols); false where it
// may be (right-to-left scripts, Arabic numbers, explicit controls), which
// ICU then decides. Most documents never need ICU for it.
bool never_reorders(char32_t c);

// One line (no line feed), non-empty: visual order of its code points.
std::string reorder_single_line(std::string_view line);

// Every line of the text in visual order; line feeds stay where they are.
std::string reorder_text_per_line(std::string_view text);

// Whether the UTF-8 text holds a code point in U+FB50..U+FDFF or U+FE70..U+FEFF.
bool has_presentation_form(std::string_view s);

// NFKC of the whole text when it holds a code point in U+FB50..U+FDFF or
// U+FE70..U+FEFF; otherwise an unchanged copy.
std::string normalize_presentation_forms_for_output(std::string_view text);

// normalize_presentation_forms_for_output(reorder_text_per_line(text)).
std::string reorder_text_for_output(std::string_view text);
// The same, handing `text` back when it comes out unchanged, as most text
// does (left to right throughout, no presentation form): no copy.
std::string reorder_text_for_output(std::string&& text);
inline std::string reorder_text_for_output(const char* text) {
  return reorder_text_for_output(std::string_view(text));
}

}  // namespace vostrel::bidi
