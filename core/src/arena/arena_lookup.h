// Read access to the texts and colours of an arena. Views stay valid until
// the arena is next modified or reset.
#pragma once

#include <span>
#include <string_view>

#include "arena/arena_keys.h"

namespace vostrel {

class ArenaLookup {
 public:
  virtual std::string_view resolve(StringKey key) const = 0;
  virtual std::span<const double> color(ColorId id) const = 0;

 protected:
  ArenaLookup() = default;
  ArenaLookup(const ArenaLookup&) = default;
  ArenaLookup& operator=(const ArenaLookup&) = default;
  ~ArenaLookup() = default;
};

}  // namespace vostrel
