// MappedFile: a read-only memory map of a whole file, unmapped when the last
// handle goes. Documents opened from a path read the file in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class MappedFile : public std::enable_shared_from_this<MappedFile> {
 public:
  // Maps `path` read-only. An empty file maps to zero bytes.
  static Result<std::shared_ptr<const MappedFile>> open(const std::string& path);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  ByteView bytes() const { return ByteView(data_, size_); }
  // A view that keeps this map alive.
  SharedBytes shared_bytes() const;

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vostrel
