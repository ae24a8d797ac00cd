/*
 * Joins the texts of a box's lines in stored order with no separator added; no lines give an empty
 * string.
 */
#include "layout/types/lt_text_box.h"

namespace vostrel {

std::string LTTextBoxHorizontal::get_text() const {
  std::string out;
  for (const auto& l : lines) out += l.get_text();
  return out;
}

std::string LTTextBoxVertical::get_text() const {
  std::string out;
  for (const auto& l : lines) out += l.get_text();
  return out;
}

}  // namespace vostrel
