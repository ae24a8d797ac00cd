// Settings of word extraction and cell text. The defaults are also those
// seen from Python, which overrides them key by key.
#pragma once

#include <optional>
#include <string>

#include "layout/table/text_dir.h"

namespace vostrel {

struct TextSettings {
  double x_tolerance = 3.0;  // line clustering of Ltr/Rtl lines; word-break x tolerance
  double y_tolerance = 3.0;  // line clustering of Ttb/Btt lines; word-break y tolerance
  // When present, the word-break tolerance is this ratio times the previous
  // character's size.
  std::optional<double> x_tolerance_ratio;
  std::optional<double> y_tolerance_ratio;
  bool keep_blank_chars = false;  // false: blanks end a word and are dropped
  bool use_text_flow = false;     // true: input order, no line clustering
  bool vertical_ttb = true;       // false: rotated characters are read bottom to top
  bool horizontal_ltr = true;     // false: upright characters are read right to left
  TextDir line_dir = TextDir::Ttb;
  TextDir char_dir = TextDir::Ltr;
  std::optional<TextDir> line_dir_rotated;
  std::optional<TextDir> char_dir_rotated;
  // A character whose text occurs in this text becomes a word of its own.
  std::string split_at_punctuation;
  bool expand_ligatures = true;
  bool layout = false;  // cell text laid out on a character grid

  bool operator==(const TextSettings&) const = default;
};

}  // namespace vostrel
