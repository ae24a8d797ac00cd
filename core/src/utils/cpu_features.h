// What the processor offers beyond the baseline the library is built for,
// read once. Code compiled for a feature (target attributes) is only called
// where it is present.
#pragma once

namespace vostrel {

struct CpuFeatures {
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
};

// All false on processors other than x86.
const CpuFeatures& cpu_features();

}  // namespace vostrel
