// XorShift64: a tiny deterministic generator for randomized tests, so a
// failure reproduces from the seed alone.
#pragma once

#include <cstdint>

namespace vostrel::test {

struct XorShift64 {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace vostrel::test
