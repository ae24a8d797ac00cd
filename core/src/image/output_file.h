// OutputFile: a file written for image export, with every failure reported
// as PdfError::Io carrying the system's error. The names are predictable, so
// a file is never opened through a symbolic link at its name (that fails
// with ELOOP) and an existing entry is never written into: the bytes go to a
// new file that replaces the entry when it is closed. Closed on destruction
// (a replacement not yet in place is then removed); close() reports what the
// final steps found.
#pragma once

#include <filesystem>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class OutputFile {
 public:
  static Result<OutputFile> create(const std::filesystem::path& path);

  OutputFile(OutputFile&& o) noexcept
      : fd_(o.fd_), temp_(std::move(o.temp_)), target_(std::move(o.target_)) {
    o.fd_ = -1;
    o.temp_.clear();
  }
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();

  Status write(ByteView bytes);
  Status close();

  // Creates or replaces `path` with a file holding `bytes`.
  static Status write_whole(const std::filesystem::path& path, ByteView bytes);

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  OutputFile(int fd, std::filesystem::path temp, std::filesystem::path target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

  int fd_ = -1;
  std::filesystem::path temp_;    // the new file, when it replaces `target_`
  std::filesystem::path target_;
};

}  // namespace vostrel
