// The item union of a laid-out page and the containers that hold items:
// LTLayoutContainer (the common part), LTFigure and LTPage. These types refer
// to each other, so they live in one header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "layout/types/lt_anno.h"
#include "layout/types/lt_char.h"
#include "layout/types/lt_curve.h"
#include "layout/types/lt_image.h"
#include "layout/types/lt_line.h"
#include "layout/types/lt_rect.h"
#include "layout/types/lt_text_box.h"
#include "layout/types/lt_text_group.h"
#include "layout/types/lt_text_line.h"
#include "layout/types/owned.h"

namespace vostrel {

struct LAParams;
struct LTFigure;
struct LTPage;

// Variant order is part of the contract: Char, Anno, Curve, Line, Rect, Image,
// TextLine, TextBox, Figure, Page.
using LTItem = std::variant<LTChar, LTAnno, LTCurve, LTLine, LTRect, LTImage, TextLineType,
                            TextBoxType, Owned<LTFigure>, Owned<LTPage>>;
// A painted segment takes no more room than a character: pages of either
// hold hundreds of thousands of them.
static_assert(sizeof(LTCurve) <= sizeof(LTChar));

struct LTLayoutContainer : HasBBox<LTLayoutContainer> {
  LTComponent component;
  std::vector<LTItem> items;  // drawing order until analysis rewrites it
  // The ordered group trees; present only after analysis with `boxes_flow`.
  std::optional<std::vector<LTTextGroup>> groups;

  const LTComponent& box() const { return component; }

  static LTLayoutContainer create(const Box4& b) {
    LTLayoutContainer c;
    c.component = LTComponent::from_box(b);
    return c;
  }

  // Layout analysis: characters directly in this container become lines and
  // boxes in reading order, placed before every other item; lines without
  // visible text go last. Never fails.
  void analyze(const LAParams& laparams);

  bool operator==(const LTLayoutContainer&) const = default;
};

struct LTFigure : HasBBox<LTFigure> {
  LTLayoutContainer container;
  std::string name;
  LTMatrix matrix = kIdentityMatrix;

  const LTComponent& box() const { return container.component; }

  // `rect` is (x, y, width, height); the box is that rectangle mapped by
  // `matrix` (fused multiply-add per coordinate, as points are mapped
  // everywhere else).
  static LTFigure create(std::string_view name, const Box4& rect, const LTMatrix& matrix);
  void add(LTItem item) { container.items.push_back(std::move(item)); }

  bool operator==(const LTFigure&) const = default;
};

struct LTPage : HasBBox<LTPage> {
  LTLayoutContainer container;
  int32_t pageid = 0;
  double rotate = 0;

  const LTComponent& box() const { return container.component; }

  static LTPage create(int32_t pageid, const Box4& b, double rotate) {
    LTPage p;
    p.container = LTLayoutContainer::create(b);
    p.pageid = pageid;
    p.rotate = rotate;
    return p;
  }
  void add(LTItem item) { container.items.push_back(std::move(item)); }
  void analyze(const LAParams& laparams) { container.analyze(laparams); }

  bool operator==(const LTPage&) const = default;
};

}  // namespace vostrel
