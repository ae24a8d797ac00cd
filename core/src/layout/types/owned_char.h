// Owned<LTChar>: the character of a text line. Analysis keeps every text box
// twice (in the page's items and in the reading-order groups), so copies of a
// line share their characters; a character is cloned only when it is about
// to be changed while shared. Copies still behave as independent values.
// The characters of one analysis live in one block that their handles share
// (one allocation per page rather than per character).
#pragma once

#include <memory>
#include <utility>

#include "layout/types/lt_char.h"
#include "layout/types/owned.h"

namespace vostrel {

template <>
class Owned<LTChar> {
 public:
  explicit Owned(LTChar value) : p_(std::make_shared<LTChar>(std::move(value))) {}
  explicit Owned(std::unique_ptr<LTChar> p) : p_(std::move(p)) {}
  // A character inside a block that `p` keeps alive.
  explicit Owned(std::shared_ptr<LTChar> p) : p_(std::move(p)) {}
  Owned(const Owned&) = default;
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned&) = default;
  Owned& operator=(Owned&&) noexcept = default;
  ~Owned() = default;

  const LTChar& operator*() const { return *p_; }
  const LTChar* operator->() const { return p_.get(); }
  const LTChar* get() const { return p_.get(); }
  LTChar& operator*() { return *unshare(); }
  LTChar* operator->() { return unshare(); }
  LTChar* get() { return unshare(); }
  // Null only after a move or release.
  explicit operator bool() const { return p_ != nullptr; }
  std::unique_ptr<LTChar> release() {
    if (!p_) return nullptr;
    std::unique_ptr<LTChar> out = p_.use_count() == 1 ? std::make_unique<LTChar>(std::move(*p_))
                                                      : std::make_unique<LTChar>(*p_);
    p_.reset();
    return out;
  }

  friend bool operator==(const Owned& a, const Owned& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  // A writer gets a character of its own. A count of one cannot rise behind
  // our back: only this owner can hand the character out. A character in a
  // block counts every handle of the block, so it is cloned unless alone.
  LTChar* unshare() {
    if (p_ && p_.use_count() > 1) p_ = std::make_shared<LTChar>(*p_);
    return p_.get();
  }

  std::shared_ptr<LTChar> p_;
};

}  // namespace vostrel
