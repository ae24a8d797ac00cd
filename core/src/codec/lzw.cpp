#include "codec/lzw.h"

#include <array>
#include <memory>

#include "codec/capped_output.h"

namespace vostrel {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kTableSize = 4096;
constexpr uint32_t kMinWidth = 9;
constexpr uint32_t kMaxWidth = 12;

// Codes read most significant bit first.
class CodeReader {
 public:
  explicit CodeReader(ByteView data) : data_(data) {}

  // False when fewer than `width` bits remain.
  bool read(uint32_t width, uint32_t& code) {
    while (bits_ < width) {
      if (pos_ >= data_.size()) return false;
      buffer_ = (buffer_ << 8) | data_[pos_++];
      bits_ += 8;
    }
    bits_ -= width;
    code = static_cast<uint32_t>(buffer_ >> bits_) & ((1u << width) - 1);
    return true;
  }

 private:
  ByteView data_;
  size_t pos_ = 0;
  uint64_t buffer_ = 0;
  uint32_t bits_ = 0;
};

// The string table. Each entry is a shorter entry plus one byte; strings are
// spelled backwards through their prefixes.
class StringTable {
 public:
  StringTable() {
    for (uint32_t c = 0; c < 256; ++c) {
      last_[c] = first_[c] = static_cast<uint8_t>(c);
      length_[c] = 1;
    }
    clear();
  }

  void clear() { next_ = kFirstFreeCode; }
  uint32_t next() const { return next_; }
  bool full() const { return next_ >= kTableSize; }
  bool known(uint32_t code) const { return code < 256 || (code >= kFirstFreeCode && code < next_); }
  uint8_t first(uint32_t code) const { return first_[code]; }

  void add(uint32_t prefix, uint8_t byte) {
    prefix_[next_] = static_cast<uint16_t>(prefix);
    last_[next_] = byte;
    first_[next_] = first_[prefix];
    length_[next_] = static_cast<uint16_t>(length_[prefix] + 1);
    ++next_;
  }

  // Writes the string of `code` to `out`, which has room for any string, and
  // returns its length.
  size_t spell(uint32_t code, uint8_t* out) const {
    const size_t n = length_[code];
    for (size_t i = n; i-- > 0;) {
      out[i] = last_[code];
      code = prefix_[code];
    }
    return n;
  }

 private:
  std::array<uint16_t, kTableSize> prefix_{};
  std::array<uint16_t, kTableSize> length_{};
  std::array<uint8_t, kTableSize> last_{};
  std::array<uint8_t, kTableSize> first_{};
  uint32_t next_ = kFirstFreeCode;
};

}  // namespace

DecodedBytes lzwdecode_with_earlychange(ByteView data, int32_t early_change,
                                        std::optional<size_t> max_output) {
  const uint32_t early = early_change != 0 ? 1 : 0;
  CappedOutput out(max_output);
  out.reserve(data.size() * 2);
  CodeReader reader(data);
  auto table = std::make_unique<StringTable>();
  // A string is at most one byte longer than the table has entries.
  std::array<uint8_t, kTableSize + 1> word;
  uint32_t width = kMinWidth;
  constexpr uint32_t kNone = UINT32_MAX;
  uint32_t prev = kNone;
  uint32_t code;
  while (reader.read(width, code)) {
    if (code == kClearCode) {
      table->clear();
      width = kMinWidth;
      prev = kNone;
      continue;
    }
    if (code == kEndCode) break;
    size_t n;
    if (prev == kNone) {
      if (code > 255) break;
      n = table->spell(code, word.data());
    } else if (table->known(code)) {
      n = table->spell(code, word.data());
      if (!table->full()) table->add(prev, word[0]);
    } else if (code == table->next() && !table->full()) {
      // The code being defined: the previous string plus its own first byte.
      n = table->spell(prev, word.data());
      word[n++] = table->first(prev);
      table->add(prev, word[0]);
    } else {
      break;  // invalid code
    }
    if (!out.append(word.data(), n)) break;
    prev = code;
    // A full table keeps 12-bit codes and gains no entries until a clear code.
    if (width < kMaxWidth && table->next() + early >= (1u << width)) ++width;
  }
  return out.take();
}

Result<Bytes> lzwdecode_with_earlychange(ByteView data, int32_t early_change) {
  return lzwdecode_with_earlychange(data, early_change, std::nullopt).data;
}

Result<Bytes> lzwdecode(ByteView data) { return lzwdecode_with_earlychange(data, 1); }

}  // namespace vostrel
