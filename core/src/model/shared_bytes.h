// SharedBytes: an immutable, reference-counted view of bytes. The owner may be
// a vector, a memory map or a caller's buffer; slices share the owner, so
// stream data and mapped files are never copied needlessly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vostrel {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

class SharedBytes {
 public:
  SharedBytes() = default;
  // Keeps `owner` alive for as long as any view of [data, data + size) exists.
  SharedBytes(std::shared_ptr<const void> owner, const uint8_t* data, size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}

  // Takes the vector without copying its bytes.
  static SharedBytes from_vector(Bytes&& bytes) {
    auto holder = std::make_shared<const Bytes>(std::move(bytes));
    const uint8_t* p = holder->data();
    size_t n = holder->size();
    return SharedBytes(std::move(holder), p, n);
  }
  static SharedBytes copy_of(ByteView bytes) {
    return from_vector(Bytes(bytes.begin(), bytes.end()));
  }
  static SharedBytes copy_of(std::string_view text) {
    return from_vector(Bytes(text.begin(), text.end()));
  }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t operator[](size_t i) const { return data_[i]; }

  ByteView span() const { return ByteView(data_, size_); }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(data_), size_);
  }
  Bytes to_vector() const { return Bytes(begin(), end()); }

  // The bytes [offset, offset + length), clamped to this view; shares the owner.
  SharedBytes slice(size_t offset, size_t length) const {
    if (offset > size_) offset = size_;
    if (length > size_ - offset) length = size_ - offset;
    return SharedBytes(owner_, data_ + offset, length);
  }

  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  std::shared_ptr<const void> owner_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vostrel
