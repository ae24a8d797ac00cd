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
  // Which step of open() failed: opening the file, querying and mapping it,
  // or the refusal of a file that is not regular.
  enum class Step : uint8_t { Open, Map, NotRegular };

  // Maps `path` read-only (an empty file maps to zero bytes). Only a regular
  // file is mapped (RegularFile: anything else is refused and never blocks). On failure the error is PdfError::Io with the system
  // error, and `failed_step`, when given, tells which step failed.
  static Result<std::shared_ptr<const MappedFile>> open(const std::string& path, Step* failed_step = nullptr);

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
