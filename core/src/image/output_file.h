// OutputFile: a file created (or truncated) for writing, with every failure
// reported as PdfError::Io carrying the system's error. Closed on
// destruction; close() reports what a final flush found.
#pragma once

#include <filesystem>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class OutputFile {
 public:
  static Result<OutputFile> create(const std::filesystem::path& path);

  OutputFile(OutputFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();

  Status write(ByteView bytes);
  Status close();

  // Creates or truncates `path` and writes `bytes` into it.
  static Status write_whole(const std::filesystem::path& path, ByteView bytes);

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vostrel
