// The font name of a character: a text that the characters of one font
// share. Names run to twenty or more bytes, past what a string holds without
// an allocation of its own, and a page repeats a few of them over thousands
// of characters.
#pragma once

#include <string>
#include <string_view>

#include "layout/types/lt_name.h"

namespace vostrel {

class LTFontName {
 public:
  LTFontName() = default;
  LTFontName(std::string_view s) : name_(s) {}
  LTFontName(const std::string& s) : name_(s) {}
  LTFontName(const char* s) : name_(std::string_view(s)) {}
  // A name already shared (absent reads as empty).
  explicit LTFontName(LTName shared) : name_(std::move(shared)) {}

  void assign(std::string_view s) { name_ = LTName(s); }

  const std::string& str() const { return name_ ? *name_ : empty_text(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }

  friend bool operator==(const LTFontName& a, const LTFontName& b) { return a.str() == b.str(); }
  friend bool operator==(const LTFontName& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const LTFontName& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const LTFontName& a, const char* b) { return a.str() == b; }

 private:
  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }

  LTName name_;
};

}  // namespace vostrel
