// RC4 stream cipher. The state carries over between process() calls, so a
// sequence of calls yields one continuous keystream.
#pragma once

#include <array>
#include <cstdint>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class Arcfour {
 public:
  static constexpr size_t kMinKeyLength = 1;
  static constexpr size_t kMaxKeyLength = 256;

  // Runs the key schedule; a key outside 1..256 bytes is refused with
  // InvalidArgument "RC4 key must be 1-256 bytes".
  static Result<Arcfour> create(ByteView key);

  // XORs `data` with the next bytes of the keystream (encrypts and decrypts).
  Bytes process(ByteView data);
  // As process(), in place.
  void process_in_place(std::span<uint8_t> data);

  ~Arcfour();
  Arcfour(const Arcfour&) = default;
  Arcfour& operator=(const Arcfour&) = default;

 private:
  Arcfour() = default;

  std::array<uint8_t, 256> state{};
  uint8_t i = 0;
  uint8_t j = 0;
};

}  // namespace vostrel
