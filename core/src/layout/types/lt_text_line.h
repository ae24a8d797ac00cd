// Text lines: characters and annotations in the order analysis placed them.
// LTTextLineHorizontal and LTTextLineVertical differ only in the tracker that
// measures the gap to the previous character.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "layout/types/lt_anno.h"
#include "layout/types/lt_char.h"
#include "layout/types/lt_line_elements.h"

namespace vostrel {

// The texts of the elements concatenated, then reordered for display.
std::string collect_reordered_text(std::span<const TextLineElement> elements);

namespace textline {
using vostrel::collect_reordered_text;
}  // namespace textline

struct LTTextLineHorizontal : HasBBox<LTTextLineHorizontal> {
  LTComponent component = kEmptyComponent;
  double word_margin = 0.1;
  double x1_tracker = kLayoutMax;  // right edge of the last character added
  LTLineElements elements;

  const LTComponent& box() const { return component; }

  static LTTextLineHorizontal create(double word_margin) {
    LTTextLineHorizontal l;
    l.word_margin = word_margin;
    return l;
  }
  // Appends as is: the box and the tracker do not change.
  void add_element(TextLineElement e) { elements.push_back(std::move(e)); }
  std::string get_text() const { return collect_reordered_text(elements); }

  bool operator==(const LTTextLineHorizontal&) const = default;
};

struct LTTextLineVertical : HasBBox<LTTextLineVertical> {
  LTComponent component = kEmptyComponent;
  double word_margin = 0.1;
  double y0_tracker = -kLayoutMax;  // bottom edge of the last character added
  LTLineElements elements;

  const LTComponent& box() const { return component; }

  static LTTextLineVertical create(double word_margin) {
    LTTextLineVertical l;
    l.word_margin = word_margin;
    return l;
  }
  void add_element(TextLineElement e) { elements.push_back(std::move(e)); }
  std::string get_text() const { return collect_reordered_text(elements); }

  bool operator==(const LTTextLineVertical&) const = default;
};

using TextLineType = std::variant<LTTextLineHorizontal, LTTextLineVertical>;

inline const LTComponent& box_of(const TextLineType& l) {
  return std::visit([](const auto& x) -> const LTComponent& { return x.component; }, l);
}
inline bool is_vertical(const TextLineType& l) {
  return std::holds_alternative<LTTextLineVertical>(l);
}
inline std::span<const TextLineElement> elements_of(const TextLineType& l) {
  return std::visit([](const auto& x) -> std::span<const TextLineElement> { return x.elements; },
                    l);
}
inline std::string get_text(const TextLineType& l) {
  return collect_reordered_text(elements_of(l));
}

// Text of one element: the character's or the annotation's.
inline std::string_view element_text(const TextLineElement& e) {
  if (const auto* c = std::get_if<Owned<LTChar>>(&e)) return (*c)->text.view();
  return std::get<LTAnno>(e).text;
}

}  // namespace vostrel
