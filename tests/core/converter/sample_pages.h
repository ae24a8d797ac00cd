// Hand-built laid-out pages for the writer tests. The first holds one item of
// every kind and a group tree; the second a rotated page without groups.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "layout/types/lt_item.h"

namespace vostrel::test {

inline LTChar sample_char(const std::string& text, const Box4& box, const std::string& font,
                          double size) {
  return LTChar::builder(box, text, font, size).build();
}

// Chars of one font and size side by side from x0, 6 wide and 12 high; " "
// and "\n" pieces become annotations.
template <class Line>
Line sample_line(const std::vector<std::string>& pieces, double x0, double y0,
                 const std::string& font, double size) {
  Line line = Line::create(0.1);
  // Only characters move x; annotations take no room. The pieces H, i, space, & and newline from
  // 100 put characters at 100, 106 and 112 and leave x at 118.
  double x = x0;
  for (const auto& p : pieces) {
    if (p == " " || p == "\n") {
      line.add_element(LTAnno::create(p));
    } else {
      line.add_element(Owned<LTChar>(sample_char(p, {x, y0, x + 6, y0 + 12}, font, size)));
      x += 6;
    }
  }
  // Set last, when x has reached the right edge. Width and height follow the fixed 6 by 12 cells
  // and not the font size.
  line.component = LTComponent::from_box({x0, y0, x, y0 + 12});
  return line;
}

inline LTTextBoxHorizontal sample_hbox(int32_t index) {
  auto box = LTTextBoxHorizontal::create();
  // Mixes a subset-prefixed font name with an "&", which markup formats have to escape.
  box.add(sample_line<LTTextLineHorizontal>({"H", "i", " ", "&", "\n"}, 100, 700,
                                            "ABCDEF+Times-Bold", 12));
  box.add(sample_line<LTTextLineHorizontal>({"o", "k", "\n"}, 100, 686, "Times-Roman", 12));
  box.index = index;
  return box;
}

inline LTTextBoxVertical sample_vbox(int32_t index) {
  auto box = LTTextBoxVertical::create();
  // The helper advances along x for vertical lines too, so the one character fills 500 to 506 by
  // 600 to 612, although its size is 9.96.
  box.add(sample_line<LTTextLineVertical>({"V", "\n"}, 500, 600, "Gothic", 9.96));
  box.index = index;
  return box;
}

inline LTPage sample_page_one() {
  LTPage page = LTPage::create(1, {0, 0, 612, 792}, 0);
  page.add(TextBoxType(sample_hbox(0)));
  page.add(TextBoxType(sample_vbox(1)));
  page.add(TextLineType(
      sample_line<LTTextLineHorizontal>({"x", "y", "\n"}, 20, 100, "Courier", 10)));
  // A character placed straight on the page, outside any line or box.
  page.add(sample_char("Q", {40, 50, 47.5, 60.9}, "XYZABC+Helvetica", 10.9));
  page.add(LTAnno::create(" "));
  page.add(LTLine::create(1.5, {10, 10}, {200, 10}, true, false, false, std::nullopt,
                          std::nullopt));
  page.add(LTRect::create(2, {10, 20, 60, 70}, true, true, false, std::nullopt, std::nullopt));
  page.add(LTCurve::create(0.5, {{0, 0}, {5, 10}, {10, 0}}, true, false, false, std::nullopt,
                           std::nullopt));
  page.add(LTImage::create("Im1", {300, 300, 400, 350.5}, {4, 2}, false, 8, {"DeviceRGB"}));
  LTFigure fig = LTFigure::create("Fm1", {50, 400, 100, 100}, kIdentityMatrix);
  fig.add(sample_char("f", {60, 410, 65, 418}, "Courier", 8));
  page.add(Owned<LTFigure>(std::move(fig)));

  std::vector<TextGroupElement> inner;
  // The groups own boxes of their own, built anew with the same indexes, so changing a box on the
  // page leaves the one in the tree as it was.
  inner.emplace_back(TextBoxType(sample_vbox(1)));
  std::vector<TextGroupElement> outer;
  // The resulting tree is an outer group holding box 0 and an inner group, which holds box 1.
  outer.emplace_back(TextBoxType(sample_hbox(0)));
  outer.emplace_back(Owned<LTTextGroup>(LTTextGroup::create(std::move(inner), false)));
  // The groups have to hold a vector before push_back can reach it. The second page leaves them
  // unset.
  page.container.groups = std::vector<LTTextGroup>{};
  page.container.groups->push_back(LTTextGroup::create(std::move(outer), false));
  return page;
}

inline LTPage sample_page_two() {
  LTPage page = LTPage::create(2, {0, 0, 595, 842}, 90);
  auto box = LTTextBoxHorizontal::create();
  box.add(sample_line<LTTextLineHorizontal>({"E", "n", "d", "\n"}, 30, 800, "Times-Italic", 12));
  box.index = 0;
  page.add(TextBoxType(std::move(box)));
  LTFigure fig = LTFigure::create("Fm2", {0, 0, 10, 10}, kIdentityMatrix);
  fig.add(sample_char("z", {1, 1, 6, 9}, "Courier", 8));
  page.add(Owned<LTFigure>(std::move(fig)));
  return page;
}

// A figure `depth` levels deep with one char in the innermost.
inline LTFigure nested_figure(int depth) {
  LTFigure fig = LTFigure::create("F", {0, 0, 1, 1}, kIdentityMatrix);
  fig.add(sample_char("d", {0, 0, 1, 1}, "Courier", 1));
  // Wraps from the inside out without recursion. The innermost figure is not counted, so a depth
  // of 2 gives three figures and a depth of 0 just the one with the character.
  for (int i = 0; i < depth; ++i) {
    LTFigure outer = LTFigure::create("F", {0, 0, 1, 1}, kIdentityMatrix);
    outer.add(Owned<LTFigure>(std::move(fig)));
    // fig was moved from in the line above and becomes usable again here.
    fig = std::move(outer);
  }
  return fig;
}

// Takes a deep figure apart from the top, so that destroying it does not
// recurse.
inline void dismantle(LTFigure& fig) {
  std::unique_ptr<LTFigure> cur;
  // Detaches and returns the first nested figure, or null if there is none. Further nested figures
  // would stay with their parent, which suits nested_figure, where each level holds at most one.
  auto take_inner = [](LTFigure& f) -> std::unique_ptr<LTFigure> {
    for (auto& item : f.container.items)
      if (auto* inner = std::get_if<Owned<LTFigure>>(&item)) return inner->release();
    return nullptr;
  };
  // From here each step detaches the next figure before the assignment destroys the current one,
  // so no destructor meets a long chain. The caller keeps the outermost figure, now without its
  // inner one.
  cur = take_inner(fig);
  while (cur) cur = take_inner(*cur);
}

// A group tree `depth` levels deep with one box in the innermost group.
inline LTTextGroup nested_group(int depth) {
  LTTextBoxHorizontal box = LTTextBoxHorizontal::create();
  box.component = LTComponent::from_box({0, 0, 1, 1});
  std::vector<TextGroupElement> elements;
  elements.emplace_back(TextBoxType(std::move(box)));
  LTTextGroup group = LTTextGroup::create(std::move(elements), false);
  // Counts like nested_figure: the innermost group comes on top of depth, so a depth of 2 gives
  // three groups.
  for (int i = 0; i < depth; ++i) {
    std::vector<TextGroupElement> outer;
    outer.emplace_back(Owned<LTTextGroup>(std::move(group)));
    group = LTTextGroup::create(std::move(outer), false);
  }
  return group;
}

}  // namespace vostrel::test
