// The colour of a character: an optional list of components. The components
// sit in one immutable block that copies share (a page has a handful of
// colours over thousands of characters), so a character carries a colour in
// one pointer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "utils/shared_rep.h"

namespace vostrel {

class LTColor {
 public:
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

  bool has_value() const { return static_cast<bool>(rep_); }
  explicit operator bool() const { return static_cast<bool>(rep_); }
  void reset() { rep_.reset(); }

  // The components (empty when absent).
  std::span<const double> span() const { return {data(), size()}; }
  const double* data() const { return rep_ ? rep_->components() : nullptr; }
  size_t size() const { return rep_ ? rep_->size : 0; }
  bool empty() const { return size() == 0; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size(); }
  double operator[](size_t i) const { return data()[i]; }

  // Optional-like access: `c->size()`, `*c`.
  const LTColor* operator->() const { return this; }
  const LTColor& operator*() const { return *this; }
  // The components as a list; throws when absent, as an empty optional does.
  std::vector<double> value() const {
    if (!rep_) throw std::bad_optional_access();
    return to_vector();
  }
  std::vector<double> to_vector() const { return std::vector<double>(begin(), end()); }
  std::optional<std::vector<double>> to_optional() const {
    if (!rep_) return std::nullopt;
    return to_vector();
  }

  friend bool operator==(const LTColor& a, const LTColor& b) {
    if (a.has_value() != b.has_value()) return false;
    return a.rep_.get() == b.rep_.get() || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  // Equal to a list when present with the same components.
  friend bool operator==(const LTColor& a, const std::vector<double>& b) {
    return a.has_value() && std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const LTColor& a, const std::optional<std::vector<double>>& b) {
    if (!b) return !a.has_value();
    return a == *b;
  }
  friend bool operator==(const LTColor& a, std::nullopt_t) { return !a.has_value(); }

 private:
  // The components follow the header in the same block.
  struct alignas(double) Rep {
    std::atomic<uint32_t> refs;
    uint32_t size;
    double* components() { return reinterpret_cast<double*>(this + 1); }
    static void destroy(Rep* r) {
      r->~Rep();
      ::operator delete(static_cast<void*>(r));
    }
  };

  void assign(std::span<const double> c) {
    // The count is held in 32 bits; no real colour comes near that.
    if (c.size() > UINT32_MAX / sizeof(double)) c = c.first(UINT32_MAX / sizeof(double));
    void* raw = ::operator new(sizeof(Rep) + c.size() * sizeof(double));
    Rep* rep = new (raw) Rep{{1}, static_cast<uint32_t>(c.size())};
    std::copy(c.begin(), c.end(), rep->components());
    rep_ = SharedRep<Rep>(rep);
  }

  SharedRep<Rep> rep_;
};

}  // namespace vostrel
