// DiffEntry: one item of a Differences list, a code or a glyph name.
#pragma once

#include <cstdint>
#include <string>

namespace vostrel {

struct DiffEntry {
  enum class Kind : uint8_t { Code, Name };
  Kind kind = Kind::Code;
  uint8_t code = 0;
  std::string name;

  static DiffEntry make_code(uint8_t c) { return DiffEntry{Kind::Code, c, {}}; }
  static DiffEntry make_name(std::string n) { return DiffEntry{Kind::Name, 0, std::move(n)}; }
  bool operator==(const DiffEntry&) const = default;
};

}  // namespace vostrel
