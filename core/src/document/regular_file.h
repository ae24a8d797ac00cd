// RegularFile: a read-only descriptor of a regular file, closed when it goes.
// Opening never waits for a writer or a device: anything that is not a
// regular file is refused at once.
#pragma once

#include <cstdint>
#include <string>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class RegularFile {
 public:
  // Which step of open() failed: opening (also EINVAL for a path holding a
  // NUL byte), querying the open file, or the refusal of a file that is not
  // regular (EISDIR for a directory, ENODEV for anything else).
  enum class Step : uint8_t { Open, Stat, NotRegular };

  // Failures are PdfError::Io with the system error.
  static Result<RegularFile> open(const std::string& path, Step* failed_step = nullptr);

  RegularFile(RegularFile&& o) noexcept : fd_(o.fd_), size_(o.size_) { o.fd_ = -1; }
  RegularFile& operator=(RegularFile&& o) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  // The size when opened.
  uint64_t size() const { return size_; }
  // The whole file from its start, read (not mapped): a file that shrinks
  // meanwhile gives what is left.
  Result<Bytes> read_all() const;

 private:
  RegularFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace vostrel
