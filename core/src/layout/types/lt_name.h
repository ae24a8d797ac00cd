// An optional immutable name that copies share: a character's colour-space
// names and marked-content tag. A page repeats a handful of names over
// thousands of characters, so each character holds a handle (one pointer),
// not a text.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/shared_rep.h"

namespace vostrel {

class LTName {
 public:
  LTName() = default;
  LTName(std::nullopt_t) {}
  LTName(const std::optional<std::string>& v) {
    if (v) p_ = make(*v);
  }
  LTName(std::optional<std::string>&& v) {
    if (v) p_ = make(std::move(*v));
  }
  LTName(const std::string& s) : p_(make(s)) {}
  LTName(const char* s) : p_(make(s)) {}
  explicit LTName(std::string_view s) : p_(make(std::string(s))) {}

  bool has_value() const { return static_cast<bool>(p_); }
  explicit operator bool() const { return static_cast<bool>(p_); }
  void reset() { p_.reset(); }

  const std::string& operator*() const { return p_->text; }
  const std::string* operator->() const { return p_ ? &p_->text : nullptr; }
  const std::string& value() const {
    if (!p_) throw std::bad_optional_access();
    return p_->text;
  }
  std::string value_or(std::string_view fallback) const {
    return p_ ? p_->text : std::string(fallback);
  }
  std::optional<std::string> to_optional() const {
    if (!p_) return std::nullopt;
    return p_->text;
  }

  friend bool operator==(const LTName& a, const LTName& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return a.p_.get() == b.p_.get() || a.p_->text == b.p_->text;
  }
  // Equal to a text when present with that text.
  friend bool operator==(const LTName& a, std::string_view b) { return a.p_ && a.p_->text == b; }
  friend bool operator==(const LTName& a, const std::string& b) { return a.p_ && a.p_->text == b; }
  friend bool operator==(const LTName& a, const char* b) {
    return a.p_ && b && a.p_->text == std::string_view(b);
  }
  friend bool operator==(const LTName& a, const std::optional<std::string>& b) {
    if (!b) return !a.p_;
    return a == *b;
  }
  friend bool operator==(const LTName& a, std::nullopt_t) { return !a.p_; }

 private:
  // The text with the count of the handles that share it.
  struct Rep {
    std::atomic<uint32_t> refs;
    std::string text;
    static void destroy(Rep* r) { delete r; }
  };

  static SharedRep<Rep> make(std::string text) {
    return SharedRep<Rep>(new Rep{{1}, std::move(text)});
  }

  SharedRep<Rep> p_;
};

}  // namespace vostrel
