/*
 * Turns base-85 and hexadecimal text into bytes, written through a capped sink. Both decoders try
 * a block of sixteen digits first and otherwise advance byte by byte, so the two routes must carry
 * the same state between them: the open group in A85Groups, or the unpaired digit in pending. Once
 * the sink refuses a write, decoding ends and the bytes that fitted are returned.
 */
#include "codec/ascii85.h"

#include <array>
#include <cstring>

#include "codec/capped_output.h"

namespace vostrel {
namespace {

// Blocks of this many input bytes are taken in one step when they hold nothing
// but digits (the common case: encoders write long lines of digits).
constexpr size_t kFastBlock = 16;

constexpr uint8_t kFirstDigit = '!';
constexpr uint8_t kLastDigit = 'u';
constexpr uint8_t kPadDigit = kLastDigit - kFirstDigit;

// The unsigned subtraction wraps for bytes below '!', so one comparison checks both ends: a space
// (32) becomes 255 and fails, 'u' becomes 84 and passes.
bool is_a85_digit(uint8_t b) { return static_cast<uint8_t>(b - kFirstDigit) <= kLastDigit - kFirstDigit; }

// Reads kFastBlock bytes unconditionally; the caller must have checked that many remain.
bool all_a85_digits(const uint8_t* p) {
  bool ok = true;
  for (size_t i = 0; i < kFastBlock; ++i) ok &= is_a85_digit(p[i]);
  return ok;
}

// Collects base-85 digits and writes each full group of five as four bytes.
class A85Groups {
 public:
  explicit A85Groups(CappedOutput& out) : out_(out) {}

  // False once the output is full.
  bool push(uint8_t digit) {
    // The first digit is the most significant: "9jqo^" has digits 24, 73, 80, 78, 61 and gives
    // 0x4D616E20, the bytes "Man ".
    acc_ = acc_ * 85 + digit;
    if (++count_ < 5) return true;
    return flush(4);
  }

  // A final partial group of n digits gives n - 1 bytes.
  void finish() {
    if (count_ == 0) return;
    const size_t n = count_;
    while (count_ < 5) {
      // Padding with the highest digit makes up for the digits cut off. Digits 24 and 63 pad to
      // 1292118999, whose top byte is 0x4D; zeros would give 0x4C.
      acc_ = acc_ * 85 + kPadDigit;
      ++count_;
    }
    // A single leftover digit asks for 0 bytes and adds nothing.
    flush(n - 1);
  }

 private:
  bool flush(size_t bytes) {
    // Five digits can exceed 2^32; the value wraps to its low 32 bits.
    const uint32_t v = static_cast<uint32_t>(acc_);
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    acc_ = 0;
    count_ = 0;
    return out_.append(b, bytes);
  }

  CappedOutput& out_;
  // Needs 64 bits because five digits reach 85^5 - 1 = 4437053124.
  uint64_t acc_ = 0;
  size_t count_ = 0;
};

// Both markers exceed 15, so a test for values below 16 accepts digits alone and leaves '>' to the
// byte-by-byte route.
constexpr uint8_t kNotHex = 0xFF;
constexpr uint8_t kHexEnd = 0xFE;

constexpr std::array<uint8_t, 256> make_hex_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kNotHex;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  t['>'] = kHexEnd;
  return t;
}
constexpr std::array<uint8_t, 256> kHexValue = make_hex_table();

bool all_hex_digits(const uint8_t* p) {
  bool ok = true;
  for (size_t i = 0; i < kFastBlock; ++i) ok &= kHexValue[p[i]] < 16;
  return ok;
}

}  // namespace

DecodedBytes ascii85decode(ByteView data, std::optional<size_t> max_output) {
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  // The prefix must be skipped before the search for '~', or its own tilde would end the data at
  // once.
  if (data.size() >= 2 && p[0] == '<' && p[1] == '~') p += 2;
  if (p < end) {
    if (const void* tilde = std::memchr(p, '~', static_cast<size_t>(end - p)))
      end = static_cast<const uint8_t*>(tilde);
  }

  CappedOutput out(max_output);
  // Only an estimate: each 'z' turns one byte into four, and the output then grows past it.
  out.reserve(static_cast<size_t>(end - p) / 5 * 4 + 4);
  A85Groups groups(out);
  while (p < end) {
    if (end - p >= static_cast<ptrdiff_t>(kFastBlock) && all_a85_digits(p)) {
      for (size_t i = 0; i < kFastBlock; ++i)
        if (!groups.push(static_cast<uint8_t>(p[i] - kFirstDigit))) return out.take();
      p += kFastBlock;
      continue;
    }
    const uint8_t b = *p++;
    if (is_a85_digit(b)) {
      if (!groups.push(static_cast<uint8_t>(b - kFirstDigit))) return out.take();
    } else if (b == 'z') {
      // The zeros join any open group: after two digits, three of them complete it and two start
      // the next.
      for (int i = 0; i < 5; ++i)
        if (!groups.push(0)) return out.take();
    }
  }
  groups.finish();
  return out.take();
}

Result<Bytes> ascii85decode(ByteView data) { return ascii85decode(data, std::nullopt).data; }

DecodedBytes asciihexdecode(ByteView data, std::optional<size_t> max_output) {
  CappedOutput out(max_output);
  out.reserve(data.size() / 2);
  const uint8_t* p = data.data();
  const uint8_t* const end = p + data.size();
  int pending = -1;  // a high digit waiting for its low half
  while (p < end) {
    if (end - p >= static_cast<ptrdiff_t>(kFastBlock) && all_hex_digits(p)) {
      uint8_t bytes[kFastBlock / 2 + 1];
      size_t n = 0;
      size_t i = 0;
      // Either way the block yields 8 bytes. With a digit pending, p[0] completes it, seven pairs
      // follow and p[15] becomes the new pending digit; otherwise eight pairs use up the block.
      if (pending >= 0) {
        bytes[n++] = static_cast<uint8_t>((pending << 4) | kHexValue[p[0]]);
        i = 1;
      }
      for (; i + 1 < kFastBlock; i += 2)
        bytes[n++] = static_cast<uint8_t>((kHexValue[p[i]] << 4) | kHexValue[p[i + 1]]);
      pending = i < kFastBlock ? kHexValue[p[i]] : -1;
      if (!out.append(bytes, n)) return out.take();
      p += kFastBlock;
      continue;
    }
    const uint8_t v = kHexValue[*p++];
    if (v == kHexEnd) break;
    // Skipping keeps the pending digit, so "4 A" still gives 0x4A.
    if (v == kNotHex) continue;
    if (pending < 0) {
      pending = v;
    } else {
      if (!out.put(static_cast<uint8_t>((pending << 4) | v))) return out.take();
      pending = -1;
    }
  }
  // The low half is zero: "4A5" ends with 0x50.
  if (pending >= 0) out.put(static_cast<uint8_t>(pending << 4));
  return out.take();
}

Result<Bytes> asciihexdecode(ByteView data) { return asciihexdecode(data, std::nullopt).data; }

}  // namespace vostrel
