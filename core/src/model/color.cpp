#include "model/color.h"

namespace vostrel {

Color::~Color() {
  // Unlink a chain of uncoloured patterns level by level; each node left
  // behind holds an empty box, so no destructor recurses more than once.
  auto* p = std::get_if<PatternUncolored>(&value_);
  if (!p || !p->base.get()) return;
  Value cur = std::move(p->base->value_);
  while (auto* q = std::get_if<PatternUncolored>(&cur)) {
    if (!q->base.get()) break;
    Value deeper = std::move(q->base->value_);
    cur = std::move(deeper);
  }
}

std::vector<double> Color::to_vec() const {
  const Color* c = this;
  while (const auto* p = std::get_if<PatternUncolored>(&c->value_)) {
    c = p->base.get();
    if (!c) return {};
  }
  return std::visit(
      [](const auto& v) -> std::vector<double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Gray>) return {v.v};
        else if constexpr (std::is_same_v<T, Rgb>) return {v.r, v.g, v.b};
        else if constexpr (std::is_same_v<T, Cmyk>) return {v.c, v.m, v.y, v.k};
        else return {};
      },
      c->value_);
}

}  // namespace vostrel
