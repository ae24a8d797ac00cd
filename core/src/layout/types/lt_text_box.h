// Text boxes: lines that belong together, with their reading-order number.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "layout/types/lt_text_line.h"

namespace vostrel {

struct LAParams;

struct LTTextBoxHorizontal : HasBBox<LTTextBoxHorizontal> {
  LTComponent component = kEmptyComponent;
  std::vector<LTTextLineHorizontal> lines;
  int32_t index = -1;  // position in reading order; -1 until numbered

  const LTComponent& box() const { return component; }

  static LTTextBoxHorizontal create() { return {}; }
  // Grows the box by the line's box and appends the line.
  void add(LTTextLineHorizontal line) {
    component.grow(line.component);
    lines.push_back(std::move(line));
  }
  // The lines' texts concatenated in order.
  std::string get_text() const;
  // Orders the lines top to bottom (descending top edge, stable).
  void analyze(const LAParams& laparams);

  bool operator==(const LTTextBoxHorizontal&) const = default;
};

struct LTTextBoxVertical : HasBBox<LTTextBoxVertical> {
  LTComponent component = kEmptyComponent;
  std::vector<LTTextLineVertical> lines;
  int32_t index = -1;

  const LTComponent& box() const { return component; }

  static LTTextBoxVertical create() { return {}; }
  void add(LTTextLineVertical line) {
    component.grow(line.component);
    lines.push_back(std::move(line));
  }
  std::string get_text() const;
  // Orders the lines right to left (descending right edge, stable).
  void analyze(const LAParams& laparams);

  bool operator==(const LTTextBoxVertical&) const = default;
};

using TextBoxType = std::variant<LTTextBoxHorizontal, LTTextBoxVertical>;

inline const LTComponent& box_of(const TextBoxType& b) {
  return std::visit([](const auto& x) -> const LTComponent& { return x.component; }, b);
}
inline bool is_vertical(const TextBoxType& b) {
  return std::holds_alternative<LTTextBoxVertical>(b);
}
inline int32_t index_of(const TextBoxType& b) {
  return std::visit([](const auto& x) { return x.index; }, b);
}
inline void set_index(TextBoxType& b, int32_t index) {
  std::visit([index](auto& x) { x.index = index; }, b);
}
inline std::string get_text(const TextBoxType& b) {
  return std::visit([](const auto& x) { return x.get_text(); }, b);
}

}  // namespace vostrel
