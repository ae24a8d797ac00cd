// An optional immutable name that copies share: a character's colour-space
// names and marked-content tag. A page repeats a handful of names over
// thousands of characters, so each character holds a handle, not a text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vostrel {

class LTName {
 public:
  LTName() = default;
  LTName(std::nullopt_t) {}
  LTName(const std::optional<std::string>& v) {
    if (v) p_ = std::make_shared<const std::string>(*v);
  }
  LTName(std::optional<std::string>&& v) {
    if (v) p_ = std::make_shared<const std::string>(std::move(*v));
  }
  LTName(const std::string& s) : p_(std::make_shared<const std::string>(s)) {}
  LTName(const char* s) : p_(std::make_shared<const std::string>(s)) {}
  explicit LTName(std::string_view s) : p_(std::make_shared<const std::string>(s)) {}

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_.reset(); }

  const std::string& operator*() const { return *p_; }
  const std::string* operator->() const { return p_.get(); }
  const std::string& value() const {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  std::string value_or(std::string_view fallback) const {
    return p_ ? *p_ : std::string(fallback);
  }
  std::optional<std::string> to_optional() const {
    if (!p_) return std::nullopt;
    return *p_;
  }

  friend bool operator==(const LTName& a, const LTName& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return a.p_ == b.p_ || *a.p_ == *b.p_;
  }
  // Equal to a text when present with that text.
  friend bool operator==(const LTName& a, std::string_view b) { return a.p_ && *a.p_ == b; }
  friend bool operator==(const LTName& a, const std::string& b) { return a.p_ && *a.p_ == b; }
  friend bool operator==(const LTName& a, const char* b) {
    return a.p_ && b && *a.p_ == std::string_view(b);
  }
  friend bool operator==(const LTName& a, const std::optional<std::string>& b) {
    if (!b) return !a.p_;
    return a == *b;
  }
  friend bool operator==(const LTName& a, std::nullopt_t) { return !a.p_; }

 private:
  std::shared_ptr<const std::string> p_;
};

}  // namespace vostrel
