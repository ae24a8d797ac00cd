// The decryption method of a crypt filter.
#pragma once

#include <cstdint>

namespace vostrel {

enum class CryptMethod : uint8_t {
  Identity = 0,  // no decryption
  V2 = 1,        // RC4
  AESV2 = 2,     // AES-128, CBC
  AESV3 = 3,     // AES-256, CBC
};

}  // namespace vostrel
