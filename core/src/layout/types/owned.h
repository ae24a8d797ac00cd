// An owning pointer with value semantics: copying copies the pointee. Used
// where a layout object holds a large or recursive child (figures, pages,
// nested groups, characters inside lines).
#pragma once

#include <memory>
#include <utility>

namespace vostrel {

template <class T>
class Owned {
 public:
  explicit Owned(T value) : p_(std::make_unique<T>(std::move(value))) {}
  explicit Owned(std::unique_ptr<T> p) : p_(std::move(p)) {}
  Owned(const Owned& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;
  ~Owned() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }
  // Null only after a move or release.
  explicit operator bool() const { return p_ != nullptr; }
  std::unique_ptr<T> release() { return std::move(p_); }

  friend bool operator==(const Owned& a, const Owned& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace vostrel
