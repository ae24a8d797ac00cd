/*
 * Turns the elements of one text line into a list of indices in display order. Trailing newline
 * annotations are set aside, the rest is joined and reordered as one string, and that string is
 * mapped back to elements by code point. An index list still empty after both attempts means
 * stored order.
 */
#include "converter/xml/textline_visual_order.h"

#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "layout/bidi/bidi.h"
#include "utils/utf8.h"

namespace vostrel {

namespace {

// The single code point of `text`, or false when it holds none or several.
bool single_code_point(std::string_view text, char32_t& cp) {
  if (text.empty()) return false;
  size_t pos = 0;
  cp = next_utf8(text, pos);
  return pos == text.size();
}

std::string reversed_code_points(std::string_view text) {
  std::vector<char32_t> cps;
  for (size_t pos = 0; pos < text.size();) cps.push_back(next_utf8(text, pos));
  std::string out;
  out.reserve(text.size());
  for (auto it = cps.rbegin(); it != cps.rend(); ++it) append_utf8(out, *it);
  return out;
}

// Appends the body elements in the order their characters take in `visual`;
// false (and `order` untouched) when the characters do not match one to one.
bool map_by_characters(std::span<const TextLineElement> elements, size_t body,
                       std::string_view visual, std::vector<size_t>& order) {
  // Indices of the body elements that hold one code point, with `front` at the next unused one.
  // Repeated characters are handed out in stored order: stored a, b, a with visual text "baa"
  // gives 1, 0, 2.
  struct Queue {
    std::vector<size_t> items;
    size_t front = 0;
  };
  std::unordered_map<char32_t, Queue> queues;
  for (size_t i = 0; i < body; ++i) {
    char32_t cp = 0;
    if (!single_code_point(element_text(elements[i]), cp)) return false;
    queues[cp].items.push_back(i);
  }
  // Filled apart from `order`, because the caller takes an empty `order` as the sign that matching
  // failed.
  std::vector<size_t> taken;
  taken.reserve(body);
  for (size_t pos = 0; pos < visual.size();) {
    auto it = queues.find(next_utf8(visual, pos));
    if (it == queues.end() || it->second.front == it->second.items.size()) return false;
    taken.push_back(it->second.items[it->second.front++]);
  }
  // No element is taken twice, so this fails only when the visual text has fewer characters than
  // the body.
  if (taken.size() != body) return false;
  order.insert(order.end(), taken.begin(), taken.end());
  return true;
}

}  // namespace

std::vector<size_t> textline_visual_order(std::span<const TextLineElement> elements) {
  size_t body = elements.size();
  while (body > 0) {
    const auto* anno = std::get_if<LTAnno>(&elements[body - 1]);
    if (!anno || anno->text != "\n") break;
    --body;
  }
  std::string line;
  for (size_t i = 0; i < body; ++i) line += element_text(elements[i]);
  const std::string visual = bidi::reorder_text_per_line(line);

  std::vector<size_t> order;
  order.reserve(elements.size());
  if (visual != line && !map_by_characters(elements, body, visual, order)) {
    // Also covers elements of several characters, which move whole: "ab", "c" with visual text
    // "cba" gives 1, 0.
    if (!line.empty() && visual == reversed_code_points(line)) {
      for (size_t i = body; i > 0; --i) order.push_back(i - 1);
    }
  }
  if (order.empty()) {
    order.resize(body);
    std::iota(order.begin(), order.end(), size_t{0});
  }
  for (size_t i = body; i < elements.size(); ++i) order.push_back(i);
  return order;
}

}  // namespace vostrel
