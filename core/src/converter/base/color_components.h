// The components of a colour without building a list: the same values as
// Color::to_vec, written into a caller's buffer.
#pragma once

#include <array>
#include <span>
#include <variant>

#include "model/color.h"

namespace vostrel {

using ColorBuffer = std::array<double, 4>;

inline std::span<const double> color_components(const Color& color, ColorBuffer& buf) {
  const Color* c = &color;
  while (const auto* p = std::get_if<Color::PatternUncolored>(&c->value())) {
    c = p->base.get();
    if (c == nullptr) return {};
  }
  const Color::Value& v = c->value();
  if (const auto* g = std::get_if<Color::Gray>(&v)) {
    buf[0] = g->v;
    return {buf.data(), 1};
  }
  if (const auto* rgb = std::get_if<Color::Rgb>(&v)) {
    buf = {rgb->r, rgb->g, rgb->b, 0};
    return {buf.data(), 3};
  }
  if (const auto* k = std::get_if<Color::Cmyk>(&v)) {
    buf = {k->c, k->m, k->y, k->k};
    return {buf.data(), 4};
  }
  return {};  // a coloured pattern has no components
}

}  // namespace vostrel
