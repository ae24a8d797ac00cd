// PSLiteral: a name value. Marked-content tags travel to the page devices in
// this form, and the bindings build it from Python values.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

class PSLiteral {
 public:
  PSLiteral() = default;
  explicit PSLiteral(std::string_view text) : name_(text) {}
  explicit PSLiteral(std::string&& text) : name_(std::move(text)) {}

  // The name text (Latin-1 reading of the name bytes, as UTF-8).
  const std::string& name() const { return name_; }

  bool operator==(const PSLiteral&) const = default;

 private:
  std::string name_;
};

}  // namespace vostrel
