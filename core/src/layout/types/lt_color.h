// The colour of a character: an optional list of components. Nearly every
// colour has at most four components, so those are held inline; a character
// then carries its colours without any allocation of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace vostrel {

class LTColor {
 public:
  static constexpr size_t kInline = 4;

  LTColor() = default;
  LTColor(std::nullopt_t) {}
  LTColor(std::span<const double> components) { assign(components); }
  LTColor(const std::vector<double>& components) { assign(components); }
  LTColor(const std::optional<std::vector<double>>& components) {
    if (components) assign(*components);
  }
  LTColor(std::initializer_list<double> components) {
    assign(std::span<const double>(components.begin(), components.size()));
  }

  LTColor(const LTColor& o) {
    if (o.present_) assign(o.span());
  }
  LTColor(LTColor&& o) noexcept
      : inline_(o.inline_), heap_(std::move(o.heap_)), size_(o.size_), present_(o.present_) {
    o.size_ = 0;
    o.present_ = false;
  }
  LTColor& operator=(const LTColor& o) {
    if (this != &o) {
      if (o.present_) {
        assign(o.span());
      } else {
        reset();
      }
    }
    return *this;
  }
  LTColor& operator=(LTColor&& o) noexcept {
    if (this != &o) {
      heap_ = std::move(o.heap_);
      inline_ = o.inline_;
      size_ = o.size_;
      present_ = o.present_;
      o.size_ = 0;
      o.present_ = false;
    }
    return *this;
  }
  ~LTColor() = default;

  bool has_value() const { return present_; }
  explicit operator bool() const { return present_; }
  void reset() {
    heap_.reset();
    size_ = 0;
    present_ = false;
  }

  // The components (empty when absent).
  std::span<const double> span() const { return {data(), size_}; }
  const double* data() const { return heap_ ? heap_.get() : inline_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size_; }
  double operator[](size_t i) const { return data()[i]; }

  // Optional-like access: `c->size()`, `*c`.
  const LTColor* operator->() const { return this; }
  const LTColor& operator*() const { return *this; }
  // The components as a list; throws when absent, as an empty optional does.
  std::vector<double> value() const {
    if (!present_) throw std::bad_optional_access();
    return to_vector();
  }
  std::vector<double> to_vector() const { return std::vector<double>(begin(), end()); }
  std::optional<std::vector<double>> to_optional() const {
    if (!present_) return std::nullopt;
    return to_vector();
  }

  friend bool operator==(const LTColor& a, const LTColor& b) {
    if (a.present_ != b.present_) return false;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  // Equal to a list when present with the same components.
  friend bool operator==(const LTColor& a, const std::vector<double>& b) {
    return a.present_ && std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const LTColor& a, const std::optional<std::vector<double>>& b) {
    if (!b) return !a.present_;
    return a == *b;
  }
  friend bool operator==(const LTColor& a, std::nullopt_t) { return !a.present_; }

 private:
  void assign(std::span<const double> c) {
    // The count is held in 32 bits; no real colour comes near that.
    if (c.size() > UINT32_MAX) c = c.first(UINT32_MAX);
    present_ = true;
    size_ = static_cast<uint32_t>(c.size());
    if (c.size() <= kInline) {
      heap_.reset();
      std::copy(c.begin(), c.end(), inline_.begin());
    } else {
      heap_ = std::make_unique<double[]>(c.size());
      std::copy(c.begin(), c.end(), heap_.get());
    }
  }

  std::array<double, kInline> inline_ = {0, 0, 0, 0};
  std::unique_ptr<double[]> heap_;  // more than kInline components
  uint32_t size_ = 0;
  bool present_ = false;
};

}  // namespace vostrel
