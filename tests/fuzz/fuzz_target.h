// One fuzz target: VOSTREL_FUZZ_TARGET(name) { ... } defines the function that
// takes one input. In the libFuzzer build each target is its own executable
// and this is LLVMFuzzerTestOneInput; in the ordinary build every target is
// linked into one replay program, which looks targets up by name.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(VOSTREL_LIBFUZZER)

#define VOSTREL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)

#else

namespace vostrel::fuzz {
using TargetFn = int (*)(const uint8_t* data, size_t size);
bool register_target(const char* name, TargetFn fn);
}  // namespace vostrel::fuzz

#define VOSTREL_FUZZ_TARGET(name)                                                                      \
  static int vostrel_fuzz_##name(const uint8_t* data, size_t size);                                    \
  [[maybe_unused]] static const bool vostrel_fuzz_registered_##name =                                  \
      ::vostrel::fuzz::register_target(#name, &vostrel_fuzz_##name);                                  \
  static int vostrel_fuzz_##name(const uint8_t* data, size_t size)

#endif
