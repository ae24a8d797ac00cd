// The objects a page device collects, in page space. They carry interned
// keys and colour ids of the arena that issued them instead of texts and
// colour lists, so they mean nothing without that arena.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "arena/arena_keys.h"
#include "utils/packed_path.h"
#include "utils/path_from_points.h"

namespace vostrel {

// (x0, y0, x1, y1); a figure's box is (x, y, width, height) as received.
using ArenaBox = std::array<double, 4>;
using ArenaPoint = std::array<double, 2>;
// (a, b, c, d, e, f).
using ArenaMatrix = std::array<double, 6>;
// One operation of a painted path as a list: its letter and its mapped points.
using ArenaPathOp = PackedPath::ListOp;
// Dash array and phase.
using ArenaDashing = std::pair<std::vector<double>, double>;

struct ArenaItem;
using ArenaItemList = std::pmr::vector<ArenaItem>;

// A character as the text road keeps it in a figure: its box and text only.
// A mark stands for the place of the container's next figure among its items.
struct ArenaTextChar {
  ArenaBox bbox{};
  StringKey text = 0;
  bool figure_mark = false;
};
using ArenaTextCharList = std::pmr::vector<ArenaTextChar>;

struct ArenaChar {
  ArenaBox bbox{};
  StringKey text = 0;
  StringKey fontname = 0;
  double size = 0;
  bool upright = false;
  double adv = 0;
  ArenaMatrix matrix{};
  std::optional<int32_t> mcid;
  std::optional<StringKey> tag;
  std::optional<StringKey> ncs_name;
  std::optional<StringKey> scs_name;
  ColorId ncolor = 0;
  ColorId scolor = 0;
};

// The fields lines, rectangles and curves share.
struct ArenaPathAttrs {
  double linewidth = 0;
  bool stroke = false;
  bool fill = false;
  bool evenodd = false;
  // Set when the painted path is the one read from the item's points (and,
  // for one Bezier segment, its control points): no path is kept then.
  PathFromPoints path_from_points = PathFromPoints::kNo;
  ColorId stroking_color = 0;
  ColorId non_stroking_color = 0;
  PackedPath original_path;  // absent when none was kept or when read from the points
  std::optional<ArenaDashing> dashing_style;
  std::optional<int32_t> mcid;
  std::optional<StringKey> tag;
};

struct ArenaLine : ArenaPathAttrs {
  ArenaPoint p0{};
  ArenaPoint p1{};
};

struct ArenaRect : ArenaPathAttrs {
  ArenaBox bbox{};  // first and third corner as painted, not ordered
};

// Its points live with the page's other arena memory: they are dropped once
// the page is laid out, and on the heap they would leave holes between the
// path blocks the laid-out page keeps.
struct ArenaCurve : ArenaPathAttrs {
  ArenaCurve() = default;
  explicit ArenaCurve(std::pmr::memory_resource* resource) : pts(resource) {}
  std::pmr::vector<ArenaPoint> pts;
  std::array<ArenaPoint, 2> control{};  // of one Bezier segment read from the points
};

struct ArenaImage {
  StringKey name = 0;
  ArenaBox bbox{};
  std::pair<std::optional<int32_t>, std::optional<int32_t>> srcsize;
  bool imagemask = false;
  int32_t bits = 1;
  std::pmr::vector<StringKey> colorspace;
};

struct ArenaFigure {
  StringKey name = 0;
  ArenaBox bbox{};  // (x, y, width, height) exactly as begin_figure received it
  ArenaMatrix matrix{};
  ArenaItemList items;
  // Characters kept by the text road, with marks for the figures in items.
  ArenaTextCharList text_chars;
};

struct ArenaItem {
  using Variant =
      std::variant<ArenaChar, ArenaLine, ArenaRect, ArenaCurve, ArenaImage, ArenaFigure>;

  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, ArenaItem>)
  ArenaItem(T&& item) : value(std::forward<T>(item)) {}

  template <class T>
  T* get_if() { return std::get_if<T>(&value); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }

  Variant value;
};

}  // namespace vostrel
