// A handle to an immutable block that copies share, the count of its handles
// kept in the block itself: one pointer per copy. `Rep` holds an atomic
// `refs` and is freed by `Rep::destroy`.
#pragma once

#include <cstdint>

namespace vostrel {

template <class Rep>
class SharedRep {
 public:
  SharedRep() = default;
  // Takes a block made with a count of one.
  explicit SharedRep(Rep* adopted) noexcept : p_(adopted) {}

  SharedRep(const SharedRep& o) noexcept : p_(o.p_) { retain(); }
  SharedRep(SharedRep&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  SharedRep& operator=(const SharedRep& o) noexcept {
    if (p_ != o.p_) {
      release();
      p_ = o.p_;
      retain();
    }
    return *this;
  }
  SharedRep& operator=(SharedRep&& o) noexcept {
    if (this != &o) {
      release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~SharedRep() { release(); }

  Rep* get() const { return p_; }
  Rep* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() noexcept {
    release();
    p_ = nullptr;
  }

 private:
  void retain() const noexcept {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Rep::destroy(p_);
  }

  Rep* p_ = nullptr;
};

}  // namespace vostrel
