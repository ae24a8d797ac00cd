/*
 * Implements RC4: create() mixes the key into a permutation of the 256 byte values, and processing
 * keeps permuting it while XORing the data. Since the permutation and both indices carry over,
 * decryption must start from the state encryption started from and take the data in the same
 * order.
 */
#include "document/security/arcfour.h"

#include <utility>

#include "document/security/secret_bytes.h"

namespace vostrel {

Result<Arcfour> Arcfour::create(ByteView key) {
  if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength)
    return PdfError::invalid_argument("RC4 key must be 1-256 bytes");
  Arcfour rc4;
  for (size_t k = 0; k < 256; ++k) rc4.state[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (size_t k = 0; k < 256; ++k) {
    // A short key repeats; sums wrap modulo 256.
    j = static_cast<uint8_t>(j + rc4.state[k] + key[k % key.size()]);
    std::swap(rc4.state[k], rc4.state[j]);
  }
  return rc4;
}

Arcfour::~Arcfour() {
  // The permutation reveals the key; do not leave it in freed memory.
  wipe_secret(state.data(), state.size());
}

void Arcfour::process_in_place(std::span<uint8_t> data) {
  uint8_t si = i;
  uint8_t sj = j;
  for (uint8_t& b : data) {
    si = static_cast<uint8_t>(si + 1);
    sj = static_cast<uint8_t>(sj + state[si]);
    std::swap(state[si], state[sj]);
    b ^= state[static_cast<uint8_t>(state[si] + state[sj])];
  }
  i = si;
  j = sj;
}

Bytes Arcfour::process(ByteView data) {
  Bytes out(data.begin(), data.end());
  process_in_place(out);
  return out;
}

}  // namespace vostrel
