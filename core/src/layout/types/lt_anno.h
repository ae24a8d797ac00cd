// A virtual character that analysis puts between characters.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// A virtual character inserted by analysis: " " for a word gap, "\n" at the
// end of a line. It has no box.
struct LTAnno {
  std::string text;

  static LTAnno create(std::string_view t) { return LTAnno{std::string(t)}; }
  const std::string& get_text() const { return text; }

  bool operator==(const LTAnno&) const = default;
};

}  // namespace vostrel
