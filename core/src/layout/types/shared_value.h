// An optional immutable value that copies share: one pointer where an
// optional would sit inline at full size in every item, though few items
// have one (a curve's dash pattern).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "utils/shared_rep.h"

namespace vostrel {

template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) {}
  SharedValue(T v) : rep_(new Rep{{1}, std::move(v)}) {}
  SharedValue(std::optional<T> v) {
    if (v) rep_ = SharedRep<Rep>(new Rep{{1}, std::move(*v)});
  }

  bool has_value() const { return static_cast<bool>(rep_); }
  explicit operator bool() const { return static_cast<bool>(rep_); }
  void reset() { rep_.reset(); }

  const T& operator*() const { return rep_->value; }
  const T* operator->() const { return &rep_->value; }
  const T& value() const {
    if (!rep_) throw std::bad_optional_access();
    return rep_->value;
  }
  std::optional<T> to_optional() const {
    if (!rep_) return std::nullopt;
    return rep_->value;
  }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    if (!a.rep_ || !b.rep_) return !a.rep_ && !b.rep_;
    return a.rep_.get() == b.rep_.get() || a.rep_->value == b.rep_->value;
  }
  friend bool operator==(const SharedValue& a, const std::optional<T>& b) {
    if (!b) return !a.rep_;
    return a.rep_ && a.rep_->value == *b;
  }
  friend bool operator==(const SharedValue& a, std::nullopt_t) { return !a.rep_; }

 private:
  struct Rep {
    std::atomic<uint32_t> refs;
    T value;
    static void destroy(Rep* r) { delete r; }
  };

  SharedRep<Rep> rep_;
};

}  // namespace vostrel
