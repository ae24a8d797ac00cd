/*
 * Joins the elements' texts in stored order before reordering, so the reordering sees the line as
 * one string.
 */
#include "layout/types/lt_text_line.h"

#include <utility>

#include "layout/bidi/bidi.h"

namespace vostrel {

std::string collect_reordered_text(std::span<const TextLineElement> elements) {
  std::string text;
  for (const auto& e : elements) text += element_text(e);
  return bidi::reorder_text_for_output(std::move(text));
}

}  // namespace vostrel
